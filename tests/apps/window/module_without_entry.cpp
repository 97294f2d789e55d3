// Stands in for a window module of another build: a loadable module without the entry point.
extern "C" int orvanta1_other_entry() {
    return 0;
}
