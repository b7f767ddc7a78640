// The asio TCP client against a real listener on 127.0.0.1, on one loop.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "common/asio.h"
#include "platform/net/tcp_client.h"
#include "support/eventually.h"

namespace kvo::net {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Every test here plays both ends of the connection on one thread. The client and the accepting
// side share context_, so nothing moves until a test runs that loop through RunUntil or Drain. The
// handlers only note what they were told, and the tests compare those notes afterwards.
class TcpClientTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which Port() reads back, so runs side by side do not
  // collide.
  TcpClientTest() : acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), peer_(context_) {
    client_ = AsioTcpClients(context_)();
    client_->SetHandlers({[this] { ++connected_; }, [this](std::string_view bytes) { arrived_ += bytes; },
                          [this](const std::string& reason) { ended_.push_back(reason); }});
  }

  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

  // Runs what is ready on the loop until `done` holds or two seconds pass.
  bool RunUntil(const std::function<bool()>& done) {
    // An io_context that has run out of work stays stopped, and poll() would then return at once
    // without doing anything. Hence the restart() before each round.
    return test::Eventually(
        [&] {
          context_.restart();
          context_.poll();
          return done();
        },
        2s, 5ms);
  }

  // Runs the loop for a moment, for work that has no end to wait for.
  void Drain() {
    context_.restart();
    context_.run_for(100ms);
  }

  // The accept is posted before the connect, and both ends must be up before it returns: the
  // client may see its connection stand before the accept handler has run and peer_ is usable.
  void ConnectAndAccept() {
    bool accepted = false;
    acceptor_.async_accept(peer_, [&](const boost::system::error_code& error) { accepted = !error; });
    client_->Connect("localhost", Port());
    ASSERT_TRUE(RunUntil([&] { return accepted && client_->State() == SocketState::kConnected; }));
  }

  // Blocks until exactly `size` bytes have come, and the loop does not run meanwhile. Run the loop
  // first, so that the client has written them.
  std::string ReadAtPeer(std::size_t size) {
    std::string text(size, '\0');
    asio::read(peer_, asio::buffer(text));
    return text;
  }

  // Declared first and so destroyed last: the sockets below are built on it and must go before it.
  asio::io_context context_;
  tcp::acceptor acceptor_;
  tcp::socket peer_;
  std::unique_ptr<TcpClient> client_;
  std::string arrived_;
  int connected_ = 0;
  std::vector<std::string> ended_;
};

TEST_F(TcpClientTest, ConnectsInTheBackgroundThenSendsAndReceives) {
  EXPECT_EQ(client_->State(), SocketState::kClosed);
  EXPECT_FALSE(client_->SendData("early"));  // nothing is taken before the connection stands

  acceptor_.async_accept(peer_, [](const boost::system::error_code&) {});
  client_->Connect("localhost", Port());
  // The loop has not run since Connect, so the attempt cannot have got past its first step.
  EXPECT_EQ(client_->State(), SocketState::kResolvingHost);
  ASSERT_TRUE(RunUntil([&] { return client_->State() == SocketState::kConnected; }));
  EXPECT_EQ(connected_, 1);

  // All three are taken before the loop runs again; the reads below prove that they leave whole
  // and in the order given.
  EXPECT_TRUE(client_->SendData("one"));
  EXPECT_TRUE(client_->SendData(std::string(300000, 'x')));  // more than the socket takes at once
  EXPECT_TRUE(client_->SendData("two"));
  Drain();
  EXPECT_EQ(ReadAtPeer(3), "one");
  EXPECT_EQ(ReadAtPeer(300000), std::string(300000, 'x'));
  EXPECT_EQ(ReadAtPeer(3), "two");

  asio::write(peer_, asio::buffer(std::string("reply")));
  ASSERT_TRUE(RunUntil([&] { return arrived_ == "reply"; }));
  EXPECT_TRUE(ended_.empty());
}

TEST_F(TcpClientTest, APeerThatClosesEndsTheConnectionOnce) {
  ConnectAndAccept();
  peer_.close();
  ASSERT_TRUE(RunUntil([&] { return !ended_.empty(); }));
  EXPECT_EQ(client_->State(), SocketState::kClosing);
  EXPECT_EQ(ended_.size(), 1u);
  EXPECT_FALSE(client_->SendData("after"));
}

TEST_F(TcpClientTest, FailedAttemptsEndInTheErrorState) {
  // Read while the acceptor is open, since a closed one has no local endpoint to ask.
  const std::uint16_t closed_port = Port();
  acceptor_.close();  // nothing listens there any more
  struct Case {
    std::string host;
    std::uint16_t port;
  };
  // One attempt fails at connecting, the other at looking up the name: .invalid is reserved and
  // never resolves. The second also shows that Connect works from the error state.
  for (const Case& c : {Case{"127.0.0.1", closed_port}, Case{"no-such-host.invalid", 4570}}) {
    ended_.clear();
    client_->Connect(c.host, c.port);
    ASSERT_TRUE(RunUntil([&] { return !ended_.empty(); })) << c.host;
    EXPECT_EQ(client_->State(), SocketState::kError) << c.host;
    EXPECT_EQ(ended_.size(), 1u) << c.host;
  }
}

TEST_F(TcpClientTest, CloseSilencesTheConnectionAndAReconnectWorks) {
  ConnectAndAccept();
  client_->Close();
  EXPECT_EQ(client_->State(), SocketState::kClosed);
  boost::system::error_code ignored;
  // The client has already closed its end, so this write may fail; either outcome will do.
  asio::write(peer_, asio::buffer(std::string("late")), ignored);
  Drain();
  EXPECT_EQ(arrived_, "");
  EXPECT_TRUE(ended_.empty());  // a close asked for is not reported

  // An accept needs a socket that is not open, so the old peer is replaced first.
  peer_ = tcp::socket(context_);
  ConnectAndAccept();
  EXPECT_TRUE(client_->SendData("again"));
  Drain();
  EXPECT_EQ(ReadAtPeer(5), "again");
}

TEST_F(TcpClientTest, DestroyingTheClientStopsItsHandlers) {
  acceptor_.async_accept(peer_, [](const boost::system::error_code&) {});
  client_->Connect("127.0.0.1", Port());
  // The attempt is still under way here, and Drain then runs whatever it left on the loop.
  client_.reset();
  Drain();
  EXPECT_TRUE(ended_.empty());
  EXPECT_EQ(arrived_, "");
}

}  // namespace
}  // namespace kvo::net
