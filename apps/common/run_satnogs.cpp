/*
 * Reads the SatNOGS DB token from the environment and, in builds with ORVANTA_HAVE_NETWORK, gives
 * the decoder's SatNOGS source a DB fetcher. PrepareSatnogs checks, in this order, that the source
 * exists, that a token is set and that the HTTP library can be used; the first check that fails
 * sets `error`. Builds without the network only return the message that the option is not
 * available.
 */
#include "apps/common/run_satnogs.h"

#include <cstdlib>

#include "sources/satnogs/satnogs_source.h"
#ifdef ORVANTA_HAVE_NETWORK
#include "outputs/net/http_client.h"
#include "outputs/net/satnogs_db.h"
#endif

namespace orvanta {

// An unset variable and one set to an empty string both give an empty token, and PrepareSatnogs
// treats both as missing.
std::string SatnogsToken() {
    const char* token = std::getenv("SATNOGS_DB_TOKEN");
    return token != nullptr ? std::string(token) : std::string();
}

std::string SatnogsTokenMissingText() {
    return "the SatNOGS DB needs an API token: set the environment variable SATNOGS_DB_TOKEN "
           "to the API key of your account on the DB";
}

#ifdef ORVANTA_HAVE_NETWORK

bool PrepareSatnogs(const Settings& settings, FileDecoder& decoder,
                    std::function<void(const std::string&)> say, std::string& error) {
    SatnogsSource* source = SatnogsSourceOf(decoder.Sources());
    if (source == nullptr) {
        error = "the SatNOGS source is missing";
        return false;
    }
    SatnogsDbSettings db;
    db.token = SatnogsToken();
    if (db.token.empty()) {
        error = SatnogsTokenMissingText();
        return false;
    }
    if (const std::string problem = HttpLibraryProblem(); !problem.empty()) {
        error = "the SatNOGS DB cannot be reached: " + problem;
        return false;
    }
    // An empty URL, or a timeout with no value, keeps what SatnogsDbSettings already holds.
    if (!settings.Station.satnogsDbUrl.empty()) {
        db.url = settings.Station.satnogsDbUrl;
    }
    if (settings.Station.satnogsDbTimeout) {
        db.timeoutSeconds = *settings.Station.satnogsDbTimeout;
    }
    db.say = std::move(say);
    // `say` was moved into `db`, and `db` is moved into the fetcher, so neither may be used after
    // this line.
    source->fetcher = MakeSatnogsFetcher(std::move(db));
    return true;
}

#else

bool PrepareSatnogs(const Settings&, FileDecoder&, std::function<void(const std::string&)>,
                    std::string& error) {
    error = "--from-satnogs is not available: this build leaves out the network (libcurl)";
    return false;
}

#endif

}  // namespace orvanta
