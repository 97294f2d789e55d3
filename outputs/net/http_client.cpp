/*
 * Makes HTTP requests through libcurl, which (except on Windows) is opened with dlopen on first
 * use and kept in one static table of function pointers that every later call reads. An HttpClient
 * owns one easy handle and resets it before each request, so one client serves its requests one
 * after another. Perform sets the options, gathers the body through KeepBody within bodyLimit and
 * the Retry-After, Location and Link headers through KeepHeader, and lets the request's cancel
 * function stop a transfer. Helpers beside it page lists (NextLink), mask credentials in messages
 * (ShownUrl, UrlSecrets, ShownAnswer) and compress bodies (Gzip).
 */
#include "outputs/net/http_client.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/shown_text.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace orvanta {

namespace {

// libcurl and what it brings along (TLS, Kerberos, LDAP and more) take longer to load and
// start than a whole --summary of a small log, and only the exports to servers need them.
// So, except on Windows, the library is loaded when the first client is made, not with the
// program.
struct CurlApi {
    // Each pointer has the exact type of the libcurl function it stands for, so calls through it
    // are checked like direct calls; when loading fails some or all stay null and error is set.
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
    decltype(&curl_getdate) getdate = nullptr;
    std::string error;  // why the library is missing; empty when it was loaded
};

#if defined(_WIN32)
// Here the program links libcurl directly, so the table takes the functions' own addresses and
// error stays empty.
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
    api.getdate = &curl_getdate;
    return api;
}
#else
// Casts dlsym's void* to the pointer's own type; false when the library does not export the name.
template <typename Function>
bool Resolve(void* library, const char* name, Function& into) {
    into = reinterpret_cast<Function>(dlsym(library, name));
    return into != nullptr;
}

CurlApi LoadCurl() {
    CurlApi api;
    void* library = nullptr;
    // Tried in turn, and the first that opens wins; RTLD_NOW resolves everything at load, so a
    // broken library fails here rather than at a later call.
    for (const char* name : {"libcurl.so.4", "libcurl.4.dylib", "libcurl.so"}) {
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            break;
        }
    }
    if (library == nullptr) {
        // dlerror holds the message of the last dlopen tried, the unversioned name.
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
        !Resolve(library, "curl_slist_free_all", api.slistFreeAll) ||
        !Resolve(library, "curl_getdate", api.getdate)) {
        // The pointers resolved before the missing one stay set, but Curl() refuses the whole
        // table because error is no longer empty.
        api.error = "the HTTP library libcurl lacks a function this program calls";
    }
    return api;
}
#endif

// The library, loaded and started once; its error says why when it could not be.
const CurlApi& LoadedCurl() {
    // A function-local static is initialised once even with several threads, so curl_global_init
    // runs at most once and a failed load is remembered rather than tried again.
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
    // Unlike HttpLibraryProblem, which only reports, this throws, so no caller reaches a null
    // pointer in the table.
    const CurlApi& api = LoadedCurl();
    if (!api.error.empty()) {
        throw std::runtime_error(api.error);
    }
    return api;
}

// Shared by Perform and KeepBody for one transfer; over tells Perform that KeepBody stopped it on
// purpose.
struct BodyCatch {
    std::string* body;
    std::size_t limit;
    bool failBeyond;  // give the transfer up past the limit instead of dropping the rest
    bool over = false;
};

// Example with limit 65536 and 65000 bytes kept: a 1000-byte chunk ends a GET (1000 > 536), while
// a POST keeps 536 bytes and reports all 1000 as taken so the transfer goes on.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* into) {
    auto* catcher = static_cast<BodyCatch*>(into);
    std::string* body = catcher->body;
    const std::size_t bytes = size * count;
    // The subtraction cannot wrap, because the append below never lets the body grow past the
    // limit.
    if (catcher->failBeyond && bytes > catcher->limit - body->size()) {
        catcher->over = true;
        return 0;  // ends the transfer with a write error
    }
    if (body->size() < catcher->limit) {
        body->append(data, std::min(bytes, catcher->limit - body->size()));
    }
    // Returning the full count, even for dropped bytes, is what keeps libcurl going; any other
    // value is a write error.
    return bytes;
}

// Called by libcurl about once a second while a request runs, also when nothing moves.
int CheckCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the transfer, which Perform then reports as an error.
    return (*static_cast<const std::function<bool()>*>(cancel))() ? 1 : 0;
}

// Case-insensitive name match that needs the ':' right after the name: "link: <x>" matches "Link",
// while "Linked: x" and "Link :" do not.
bool StartsWithName(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) !=
            std::tolower(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// Also takes the CR and LF off the end of a header line.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

// The table travels along so KeepHeader can call curl_getdate without loading the library again.
struct HeaderCatch {
    HttpResponse* response;
    const CurlApi* api;
};

// Keeps the headers the callers act on: Retry-After and Location.
std::size_t KeepHeader(char* data, std::size_t size, std::size_t count, void* into) {
    // libcurl calls this once per header line, the status line included.
    const std::size_t bytes = size * count;
    const auto* header = static_cast<HeaderCatch*>(into);
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new answer (after an interim one): its own headers only.
        header->response->retryAfter.reset();
        header->response->location.clear();
        header->response->link.clear();
    } else if (StartsWithName(line, "Retry-After")) {
        // Twelve characters skip "Retry-After:"; the value is either whole seconds or an HTTP
        // date.
        const std::string value(Trimmed(line.substr(12)));
        if (!value.empty() &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // More than nine digits is held at 999999999 seconds so stol cannot overflow; "120"
            // gives 120 s.
            header->response->retryAfter =
                std::chrono::seconds(value.size() > 9 ? 999'999'999 : std::stol(value));
        } else if (!value.empty()) {
            // curl_getdate returns -1 on a date it cannot read, and then no Retry-After is kept; a
            // date already past gives 0 s.
            const time_t at = header->api->getdate(value.c_str(), nullptr);
            if (at != -1) {
                const time_t now = std::time(nullptr);
                header->response->retryAfter = std::chrono::seconds(at > now ? at - now : 0);
            }
        }
    } else if (StartsWithName(line, "Location")) {
        // Nine characters skip "Location:".
        header->response->location = std::string(Trimmed(line.substr(9)));
    } else if (StartsWithName(line, "Link")) {
        std::string& link = header->response->link;
        // Several Link headers are joined with ", " into the one list that NextLink reads.
        link.append(link.empty() ? "" : ", ").append(Trimmed(line.substr(5)));
    }
    return bytes;
}

}  // namespace

// Loads the library if needed but never throws, so callers can check before making a client.
std::string HttpLibraryProblem() {
    return LoadedCurl().error;
}

struct HttpClient::Handle {
    CURL* curl = nullptr;
};

// Curl() throws before easyInit when the library is missing, and handle_ is then freed with the
// unfinished object.
HttpClient::HttpClient() : handle_(std::make_unique<Handle>()) {
    handle_->curl = Curl().easyInit();
    if (handle_->curl == nullptr) {
        throw std::runtime_error("the HTTP library could not be started");
    }
}

HttpClient::~HttpClient() {
    // A client only exists if the constructor found the library, so this Curl() call finds it too.
    Curl().easyCleanup(handle_->curl);
}

HttpResponse HttpClient::Post(const HttpRequest& request) {
    return Perform(request, true);
}

HttpResponse HttpClient::Get(const HttpRequest& request) {
    return Perform(request, false);
}

HttpResponse HttpClient::Perform(const HttpRequest& request, bool post) {
    const CurlApi& api = Curl();
    CURL* curl = handle_->curl;
    // Clears the options of the previous request, whose body pointer and callback data pointed
    // into that call's locals.
    api.easyReset(curl);
    HttpResponse response;
    std::string compressed;
    // Points at either the request's body or the local compressed copy; both outlive easyPerform,
    // which reads the body from this pointer during the transfer.
    const std::string* body = &request.body;
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers) {
        headers = api.slistAppend(headers, header.c_str());
    }
    if (post && request.gzipBody) {
        compressed = Gzip(request.body);
        body = &compressed;
        // Given in addition to the caller's headers, so the server inflates the body.
        headers = api.slistAppend(headers, "Content-Encoding: gzip");
    }
    api.easySetopt(curl, CURLOPT_URL, request.url.c_str());
    if (post) {
        // No "Expect: 100-continue" round trip before larger bodies.
        headers = api.slistAppend(headers, "Expect:");
        api.easySetopt(curl, CURLOPT_POST, 1L);
        api.easySetopt(curl, CURLOPT_POSTFIELDS, body->data());
        // The size is given explicitly because gzip output contains zero bytes, which a length
        // taken by strlen would cut short.
        api.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else {
        api.easySetopt(curl, CURLOPT_HTTPGET, 1L);
        // A compressed answer, which libcurl inflates, when the server offers one.
        api.easySetopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    }
    api.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    api.easySetopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    // Keeps libcurl from using signals for its timeouts.
    api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only http and https URLs can be fetched; other schemes fail as an error.
    api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // failBeyond is on only for GET: a GET's longer answer ends it, while a POST keeps the first
    // bodyLimit bytes.
    BodyCatch bodyCatch{&response.body, request.bodyLimit, !post};
    api.easySetopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
    api.easySetopt(curl, CURLOPT_WRITEDATA, &bodyCatch);
    HeaderCatch headerCatch{&response, &api};
    api.easySetopt(curl, CURLOPT_HEADERFUNCTION, &KeepHeader);
    api.easySetopt(curl, CURLOPT_HEADERDATA, &headerCatch);
    if (request.cancel) {
        // libcurl calls the progress function only while progress is switched on.
        api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        // libcurl takes a void*; CheckCancel only reads the function through it.
        api.easySetopt(curl, CURLOPT_XFERINFODATA,
                       const_cast<std::function<bool()>*>(&request.cancel));
    }
    // Stays empty unless libcurl writes a detailed message during easyPerform.
    char error[CURL_ERROR_SIZE] = {};
    api.easySetopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = api.easyPerform(curl);
    api.slistFreeAll(headers);
    // Checked before the code, because stopping for size surfaces as libcurl's write error and
    // would otherwise be reported as a transport failure.
    if (bodyCatch.over) {
        response.tooLarge = true;
        response.body.clear();
        response.error =
            "the answer is larger than " + std::to_string(request.bodyLimit >> 20U) + " MiB";
        return response;
    }
    if (code != CURLE_OK) {
        // libcurl's detailed message when it wrote one, otherwise the generic text for the code.
        response.error = error[0] != '\0' ? error : api.easyStrerror(code);
        return response;
    }
    response.answered = true;
    api.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

// Example: for the links <a> with rel="prev" and <b> with rel="next", the first parameters reduce
// to ";rel=prev," and the second to ";rel=next", so "b" comes back.
std::string NextLink(std::string_view link) {
    std::size_t at = 0;
    while (at < link.size()) {
        const std::size_t open = link.find('<', at);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = link.find('>', open);
        if (close == std::string_view::npos) {
            break;
        }
        // The parameters run to the next link (a "," after a ">").
        const std::size_t next = link.find('<', close);
        // For the last link next is npos, and substr then takes everything to the end.
        const std::string_view params = link.substr(close + 1, next - close - 1);
        std::string lower;
        for (const char c : params) {
            if (c != ' ' && c != '"') {
                lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            }
        }
        // Spaces and quotes were dropped above, so rel=next, rel="next" and "; rel = next" all
        // match.
        if (lower.find(";rel=next") != std::string::npos) {
            return std::string(link.substr(open + 1, close - open - 1));
        }
        at = close + 1;
    }
    return {};
}

namespace {

// Views into the given URL, valid only as long as that text.
struct UrlParts {
    std::string_view scheme, user, host, path, query;  // user: before the "@", password too
};

UrlParts SplitUrl(std::string_view url) {
    UrlParts parts;
    const std::size_t schemeEnd = url.find("://");
    std::string_view rest = url;
    if (schemeEnd != std::string_view::npos) {
        parts.scheme = url.substr(0, schemeEnd);
        rest = url.substr(schemeEnd + 3);
    }
    if (const std::size_t fragment = rest.find('#'); fragment != std::string_view::npos) {
        rest = rest.substr(0, fragment);
    }
    if (const std::size_t query = rest.find('?'); query != std::string_view::npos) {
        parts.query = rest.substr(query + 1);
        rest = rest.substr(0, query);
    }
    const std::size_t pathAt = rest.find('/');
    std::string_view authority = rest.substr(0, pathAt);
    if (pathAt != std::string_view::npos) {
        parts.path = rest.substr(pathAt);
    }
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        parts.user = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }
    parts.host = authority;
    return parts;
}

// Standard alphabet with '=' padding: "ab" gives "YWI=".
std::string Base64(std::string_view data) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 16;
        if (i + 1 < data.size()) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
        }
        if (i + 2 < data.size()) {
            group |= static_cast<unsigned char>(data[i + 2]);
        }
        out.push_back(kDigits[(group >> 18) & 63]);
        out.push_back(kDigits[(group >> 12) & 63]);
        out.push_back(i + 1 < data.size() ? kDigits[(group >> 6) & 63] : '=');
        out.push_back(i + 2 < data.size() ? kDigits[group & 63] : '=');
    }
    return out;
}

}  // namespace

// The host keeps its port; user, password, query and fragment are left out.
std::string ShownUrl(std::string_view url) {
    const UrlParts parts = SplitUrl(url);
    std::string shown;
    if (!parts.scheme.empty()) {
        shown.append(parts.scheme).append("://");
    }
    shown.append(parts.host).append(parts.path);
    return ShownText(shown);
}

// The password alone is added too, since a server may echo it without the user.
std::vector<std::string> UrlSecrets(std::string_view url) {
    const UrlParts parts = SplitUrl(url);
    std::vector<std::string> secrets;
    const auto add = [&](std::string_view secret) {
        if (!secret.empty()) {
            secrets.emplace_back(secret);
        }
    };
    add(parts.user);
    // As the Authorization header of basic authentication carries them.
    add(Base64(parts.user));
    if (const std::size_t colon = parts.user.find(':'); colon != std::string_view::npos) {
        add(parts.user.substr(colon + 1));
    }
    // The query is added whole, since tokens can travel there.
    add(parts.query);
    return secrets;
}

std::string ShownAnswer(std::string_view text, const std::vector<std::string>& secrets) {
    std::string clean(text);
    // The longest first, so that a secret inside another goes with it.
    std::vector<std::string> ordered = secrets;
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : ordered) {
        if (secret.empty()) {
            continue;
        }
        for (std::size_t at = clean.find(secret); at != std::string::npos;
             at = clean.find(secret, at + 3)) {
            clean.replace(at, secret.size(), "***");
        }
    }
    return ShownText(clean);
}

// One deflate call with Z_FINISH into a buffer of deflateBound's size, which is large enough for
// the whole output in one step, so Z_STREAM_END is expected.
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
    // Cut to the bytes actually written before the stream is freed.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("gzip failed");
    }
    return out;
}

}  // namespace orvanta
