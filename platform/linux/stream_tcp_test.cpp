// The TCP byte stream against a listener on 127.0.0.1: every byte value both
// ways, the far end's close, and a port nobody listens on.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/stream.h"
#include "platform/testing/loopback.h"

namespace zabu::platform {
namespace {

// What the stream has received within a second, up to n bytes.
std::string take(ByteStream& s, std::size_t n) {
    std::string got;
    for (int i = 0; i < 100 && got.size() < n && !s.closed(); ++i) {
        pollfd p{s.wait_fd(), POLLIN, 0};
        ::poll(&p, 1, 10);
        std::uint8_t buf[512];
        std::size_t k = s.read_some(buf, sizeof buf);
        got.append(reinterpret_cast<const char*>(buf), k);
    }
    return got;
}

TEST(TcpStream, CarriesEveryByteBothWaysAndSeesTheFarEndClose) {
    testing::LoopbackListener listener;
    std::string error;
    auto s = tcp_stream_connect("127.0.0.1", std::to_string(listener.port()), &error);
    ASSERT_TRUE(s) << error;
    int peer = listener.accept_within(2000);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(s->connected());
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    ASSERT_TRUE(s->write(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
    std::string at_peer(256, '\0');
    std::size_t got = 0;
    while (got < all.size()) {
        ssize_t r = ::recv(peer, at_peer.data() + got, all.size() - got, 0);
        ASSERT_GT(r, 0);
        got += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(at_peer, all);
    ASSERT_EQ(::send(peer, all.data(), all.size(), 0), 256);
    EXPECT_EQ(take(*s, all.size()), all);
    // The far end goes: what it sent before is read, then the stream is closed.
    ASSERT_EQ(::send(peer, "last", 4, 0), 4);
    ::close(peer);
    EXPECT_EQ(take(*s, 4), "last");
    take(*s, 1);
    EXPECT_TRUE(s->closed());
    EXPECT_FALSE(s->connected());
    EXPECT_FALSE(s->error().empty());
    EXPECT_FALSE(s->write(reinterpret_cast<const std::uint8_t*>("x"), 1));
}

TEST(TcpStream, NobodyListeningIsAClosedStreamWithItsReason) {
    int port = 0;
    {
        testing::LoopbackListener gone;
        port = gone.port();
    }
    std::string error;
    auto s = tcp_stream_connect("127.0.0.1", std::to_string(port), &error);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->closed());
    EXPECT_NE(s->error().find("127.0.0.1:" + std::to_string(port)), std::string::npos);
}

}  // namespace
}  // namespace zabu::platform
