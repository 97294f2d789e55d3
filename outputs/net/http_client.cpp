#include "outputs/net/http_client.h"

#include <curl/curl.h>
#include <zlib.h>

#include <mutex>
#include <stdexcept>
#include <string>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace orvanta {

namespace {

constexpr std::size_t kBodyLimit = 64 * 1024;

// libcurl and what it brings along (TLS, Kerberos, LDAP and more) take longer to load and
// start than a whole --summary of a small log, and only the exports to servers need them.
// So, except on Windows, the library is loaded when the first client is made, not with the
// program.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_reset) easyReset = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    std::string error;  // why the library is missing; empty when it was loaded
};

#if defined(_WIN32)
CurlApi LoadCurl() {
    CurlApi api;
    api.globalInit = &curl_global_init;
    api.easyInit = &curl_easy_init;
    api.easyCleanup = &curl_easy_cleanup;
    api.easyReset = &curl_easy_reset;
    api.easySetopt = &curl_easy_setopt;
    api.easyPerform = &curl_easy_perform;
    api.easyGetinfo = &curl_easy_getinfo;
    api.easyStrerror = &curl_easy_strerror;
    api.slistAppend = &curl_slist_append;
    api.slistFreeAll = &curl_slist_free_all;
    return api;
}
#else
template <typename Function>
bool Resolve(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

CurlApi LoadCurl() {
    CurlApi api;
    void* library = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl.4.dylib", "libcurl.so"}) {
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            break;
        }
    }
    if (library == nullptr) {
        const char* why = dlerror();
        api.error = "the HTTP library libcurl could not be loaded";
        if (why != nullptr) {
            api.error.append(" (").append(why).append(")");
        }
        return api;
    }
    // The library stays loaded until the program ends.
    if (!Resolve(library, "curl_global_init", api.globalInit) ||
        !Resolve(library, "curl_easy_init", api.easyInit) ||
        !Resolve(library, "curl_easy_cleanup", api.easyCleanup) ||
        !Resolve(library, "curl_easy_reset", api.easyReset) ||
        !Resolve(library, "curl_easy_setopt", api.easySetopt) ||
        !Resolve(library, "curl_easy_perform", api.easyPerform) ||
        !Resolve(library, "curl_easy_getinfo", api.easyGetinfo) ||
        !Resolve(library, "curl_easy_strerror", api.easyStrerror) ||
        !Resolve(library, "curl_slist_append", api.slistAppend) ||
        !Resolve(library, "curl_slist_free_all", api.slistFreeAll)) {
        api.error = "the HTTP library libcurl lacks a function this program calls";
    }
    return api;
}
#endif

// The library, loaded and started once; its error says why when it could not be.
const CurlApi& LoadedCurl() {
    static const CurlApi api = [] {
        CurlApi loaded = LoadCurl();
        if (loaded.error.empty()) {
            loaded.globalInit(CURL_GLOBAL_DEFAULT);
        }
        return loaded;
    }();
    return api;
}

// The loaded library; throws when it is missing.
const CurlApi& Curl() {
    const CurlApi& api = LoadedCurl();
    if (!api.error.empty()) {
        throw std::runtime_error(api.error);
    }
    return api;
}

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* into) {
    auto* body = static_cast<std::string*>(into);
    const std::size_t bytes = size * count;
    if (body->size() < kBodyLimit) {
        body->append(data, std::min(bytes, kBodyLimit - body->size()));
    }
    return bytes;
}

// Called by libcurl about once a second while a request runs, also when nothing moves.
int CheckCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

std::string HttpLibraryProblem() {
    return LoadedCurl().error;
}

struct HttpClient::Handle {
    CURL* curl = nullptr;
};

HttpClient::HttpClient() : handle_(std::make_unique<Handle>()) {
    handle_->curl = Curl().easyInit();
    if (handle_->curl == nullptr) {
        throw std::runtime_error("the HTTP library could not be started");
    }
}

HttpClient::~HttpClient() {
    Curl().easyCleanup(handle_->curl);
}

HttpResponse HttpClient::Post(const HttpRequest& request) {
    const CurlApi& api = Curl();
    CURL* curl = handle_->curl;
    api.easyReset(curl);
    HttpResponse response;
    std::string compressed;
    const std::string* body = &request.body;
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers) {
        headers = api.slistAppend(headers, header.c_str());
    }
    if (request.gzipBody) {
        compressed = Gzip(request.body);
        body = &compressed;
        headers = api.slistAppend(headers, "Content-Encoding: gzip");
    }
    // No "Expect: 100-continue" round trip before larger bodies.
    headers = api.slistAppend(headers, "Expect:");
    api.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    api.easySetopt(curl, CURLOPT_POST, 1L);
    api.easySetopt(curl, CURLOPT_POSTFIELDS, body->data());
    api.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    api.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    api.easySetopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
    api.easySetopt(curl, CURLOPT_WRITEDATA, &response.body);
    if (request.cancel != nullptr) {
        api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        api.easySetopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
    }
    char error[CURL_ERROR_SIZE] = {};
    api.easySetopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = api.easyPerform(curl);
    api.slistFreeAll(headers);
    if (code != CURLE_OK) {
        response.error = error[0] != '\0' ? error : api.easyStrerror(code);
        return response;
    }
    response.answered = true;
    api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

std::string Gzip(std::string_view data) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("gzip could not be started");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("gzip failed");
    }
    return out;
}

}  // namespace orvanta
