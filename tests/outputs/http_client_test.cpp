// The HTTP client against a real loopback server: what arrives, the answers it reports, and
// the transport errors of a server that is gone or hangs.
#include "outputs/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/common/http_recorder.h"

namespace orvanta {
namespace {

using testing::HttpRecorder;

// The recorder answers successive requests from its list in order: 204, then 400 with the text
// after the colon as body, then 503. The same request is posted three times to meet each answer.
TEST(HttpClient, PostsBodiesAndHeadersAndReportsTheAnswers) {
    HttpRecorder server({"204", "400:field kind is not a number", "503"});
    HttpClient client;
    HttpRequest request;
    request.url = server.Url("/write?db=station&precision=ns");
    request.headers = {"Content-Type: text/plain; charset=utf-8", "Authorization: Token abc"};
    request.body = "orvanta1,kind=beacon eps_bat_volt=3980 1797126767250000000\n";
    // With gzipBody set, the body travels compressed and is marked with a gzip content encoding,
    // which the recorded headers confirm below.
    request.gzipBody = true;

    HttpResponse response = client.Post(request);
    EXPECT_TRUE(response.Success()) << response.error;
    EXPECT_EQ(response.status, 204);
    response = client.Post(request);
    EXPECT_TRUE(response.answered);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, "field kind is not a number");
    // The request is unchanged between posts, so the status alone decides Retryable: 400 is not
    // retryable, and 503 below is.
    EXPECT_FALSE(response.Retryable());
    response = client.Post(request);
    EXPECT_EQ(response.status, 503);
    EXPECT_TRUE(response.Retryable());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3U);
    // The recorder splits the URL into path and query and keys headers in lower case.
    EXPECT_EQ(requests[0]["path"], "/write");
    EXPECT_EQ(requests[0]["query"], "db=station&precision=ns");
    EXPECT_EQ(requests[0]["headers"]["content-encoding"], "gzip");
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Token abc");
    EXPECT_EQ(requests[0]["body"], request.body);  // decompressed by the server
}

TEST(HttpClient, ServerGoneOrHangingGivesARetryableError) {
    std::string url;
    {
        HttpRecorder gone;
        url = gone.Url("/write");
    }
    HttpClient client;
    HttpRequest request;
    request.url = url;
    request.body = "x";
    HttpResponse response = client.Post(request);
    EXPECT_FALSE(response.answered);
    EXPECT_TRUE(response.Retryable());
    // The substring matches the word whether it starts with a capital or not.
    EXPECT_NE(response.error.find("onnect"), std::string::npos) << response.error;

    HttpRecorder hanging({"hang"});
    request.url = hanging.Url("/write");
    // The one-second timeout cuts off the hanging server; the ten-second bound only checks that
    // Post returns promptly, not the exact delay.
    request.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    response = client.Post(request);
    EXPECT_FALSE(response.answered);
    EXPECT_TRUE(response.Retryable());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace orvanta
