// The socket layer and the dispatcher's rules, with real sockets on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tarnwick/XmlRpc.h>
#include "TestSupport.h"

using namespace XmlRpc;
using transport_test::ErrorCapture;

namespace {

// A connected pair of loopback TCP sockets, both non-blocking, closed at the end of the scope
// unless a source took one over.
struct SocketPair {
  // a and b hold the two connected ends. -1 marks an end that was handed over or already closed,
  // and the destructor skips such ends.
  int a = -1;
  int b = -1;
  SocketPair() {
    // The listener binds to loopback with port zero, because the memset leaves sin_port at zero,
    // so the system picks a free port.
    int l = XmlRpcSocket::socket();
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(l, 1);
    // getsockname writes the chosen port back into addr, so the connect below reaches this
    // listener.
    getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len);
    a = XmlRpcSocket::socket();
    ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Only the listener is closed once the pair is set up. The accepted end b and the connecting
    // end a stay open.
    b = XmlRpcSocket::accept(l);
    ::close(l);
    // Both ends are made non-blocking only after connect and accept have paired them.
    XmlRpcSocket::setNonBlocking(a);
    XmlRpcSocket::setNonBlocking(b);
  }
  ~SocketPair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
  // Hands a to the caller, usually a source that will close it. a is set to -1 so the destructor
  // does not close the same descriptor a second time.
  int takeA() {
    int fd = a;
    a = -1;
    return fd;
  }
  // Makes a readable (b writes one byte to it).
  void makeReadable() { ASSERT_EQ(::send(b, "x", 1, 0), 1); }
};

// What happened to a test source, kept outside it since the source may delete itself.
struct Record {
  // events keeps every eventType given to handleEvent, in call order. closes counts close() calls,
  // and deleted is set by the source's destructor, so tests can check both after the source is
  // gone.
  std::vector<unsigned> events;
  int closes = 0;
  bool deleted = false;
};

class TestSource : public XmlRpcSource {
public:
  // deleteOnClose goes to the base class. The tests expect close() to delete the object when it is
  // true.
  TestSource(int fd, Record& rec, bool deleteOnClose = false)
      : XmlRpcSource(fd, deleteOnClose), _rec(rec) {}
  ~TestSource() override { _rec.deleted = true; }
  // The count is taken before the base close runs, because the base close may delete this object.
  void close() override {
    ++_rec.closes;
    XmlRpcSource::close();
  }
  // The returned value is the mask given back to the dispatcher. Without onEvent it is 0, and the
  // tests expect the entry to be removed and the source closed unless it is kept open.
  unsigned handleEvent(unsigned eventType) override {
    _rec.events.push_back(eventType);
    return onEvent ? onEvent(eventType) : 0;
  }
  std::function<unsigned(unsigned)> onEvent;

private:
  Record& _rec;
};

// Gives the tests the list of entries and single passes.
class TestDispatch : public XmlRpcDispatch {
public:
  // Runs a single wait-and-handle pass. Each test here asserts true on a pass in which some
  // descriptor was ready.
  bool pass(double timeout) { return waitForAndProcessEvents(timeout); }
  std::vector<std::pair<XmlRpcSource*, unsigned>> entries() {
    std::vector<std::pair<XmlRpcSource*, unsigned>> out;
    // Copies the protected list in order, pairing each entry's source with its current mask.
    for (MonitoredSource& m : _sources) out.push_back({m.getSource(), m.getMask()});
    return out;
  }
};

const unsigned R = XmlRpcDispatch::ReadableEvent;
const unsigned W = XmlRpcDispatch::WritableEvent;
const unsigned X = XmlRpcDispatch::Exception;

// ---- XmlRpcSocket

TEST(XmlRpcSocketTest, ReadDrainsDataAndSeesTheEndOfTheStream) {
  SocketPair p;
  // The shutdown after the data lets nbRead on a report end of stream once it has drained "abc".
  ASSERT_EQ(::send(p.b, "abc", 3, 0), 3);
  ::shutdown(p.b, SHUT_WR);
  // nbRead appends to s, as the kept "pre-" prefix in the expected result shows.
  std::string s = "pre-";
  bool eof = false;
  // The end of the stream may arrive a little after the data on a loaded machine.
  for (int i = 0; i < 200 && !eof; ++i) {
    ASSERT_TRUE(XmlRpcSocket::nbRead(p.a, s, &eof));
    if (!eof) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(eof);
  EXPECT_EQ(s, "pre-abc");
}

TEST(XmlRpcSocketTest, ReadWithNothingToReadChangesNothing) {
  SocketPair p;
  std::string s = "kept";
  // eof starts true so the test can show that nbRead clears it when nothing is ready and leaves s
  // untouched.
  bool eof = true;
  EXPECT_TRUE(XmlRpcSocket::nbRead(p.a, s, &eof));
  EXPECT_FALSE(eof);
  EXPECT_EQ(s, "kept");
}

TEST(XmlRpcSocketTest, ReadStopsAtTheSizeAskedFor) {
  SocketPair p;
  // 20000 bytes are sent but the read is capped at 5000, so the cap and not the data ends the
  // read.
  std::string data(20000, 'y');
  ASSERT_EQ(::send(p.b, data.data(), data.size(), 0), ssize_t(data.size()));
  std::string s;
  bool eof = false;
  std::size_t got = 0;
  for (int i = 0; i < 200 && got < 5000; ++i) {
    ASSERT_TRUE(XmlRpcSocket::nbRead(p.a, s, &eof, 5000));
    got = s.size();
    if (got < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whole chunks are read, and reading ends once the size is reached.
  EXPECT_GE(s.size(), 5000u);
  // The upper bound lets the last chunk go past the cap by less than 4096 bytes. For example, two
  // 4096-byte reads stop at 8192, which is under 9096.
  EXPECT_LT(s.size(), 5000u + 4096u);
}

TEST(XmlRpcSocketTest, WriteWithNothingLeftWritesNothing) {
  SocketPair p;
  std::string s = "done";
  // written already equals s.size(), so nothing is left to send. nbWrite must return true, keep
  // written at 4 and send no byte, which the 50 ms poll on b confirms by timing out.
  int written = 4;
  EXPECT_TRUE(XmlRpcSocket::nbWrite(p.a, s, &written));
  EXPECT_EQ(written, 4);
  struct pollfd pf = {p.b, POLLIN, 0};
  EXPECT_EQ(::poll(&pf, 1, 50), 0);
}

TEST(XmlRpcSocketTest, WriteIntoAFullBufferStopsAndResumesWhereItLeftOff) {
  SocketPair p;
  // 16 MiB is more than the socket buffers hold, so the first nbWrite must stop partway. The
  // repeating letters let the final comparison catch lost or reordered bytes.
  std::string big(16 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  int written = 0;
  ASSERT_TRUE(XmlRpcSocket::nbWrite(p.a, big, &written));
  EXPECT_GT(written, 0);
  EXPECT_LT(written, int(big.size()));

  std::string received;
  // The reader drains b at the same time. Without it the buffers stay full and the POLLOUT poll
  // below would time out.
  std::thread reader([&] {
    bool eof = false;
    while (!eof) {
      struct pollfd pf = {p.b, POLLIN, 0};
      // The reader stops on a 20-second poll timeout or a read error, as well as on end of stream,
      // so join cannot wait on a stalled peer for ever.
      if (::poll(&pf, 1, 20000) <= 0) break;
      if (!XmlRpcSocket::nbRead(p.b, received, &eof)) break;
    }
  });
  // Each nbWrite resumes at offset written and advances it, until the whole string has gone.
  while (written < int(big.size())) {
    struct pollfd pf = {p.a, POLLOUT, 0};
    ASSERT_EQ(::poll(&pf, 1, 20000), 1);
    ASSERT_TRUE(XmlRpcSocket::nbWrite(p.a, big, &written));
  }
  ::shutdown(p.a, SHUT_WR);
  // The shutdown above gives the reader its end of stream, which ends its loop.
  reader.join();
  EXPECT_EQ(written, int(big.size()));
  EXPECT_TRUE(received == big);
}

TEST(XmlRpcSocketTest, WriteToAResetConnectionFailsWithoutKillingTheProcess) {
  SocketPair p;
  transport_test::ScriptedPeer::resetClose(p.b);
  ::close(p.b);
  // b was already closed here, so setting it to -1 keeps the destructor from closing it again.
  p.b = -1;
  std::string s(65536, 'z');
  bool failed = false;
  // The failure may only show after several writes, so the loop retries every 10 ms for up to
  // about 2 seconds.
  for (int i = 0; i < 200 && !failed; ++i) {
    int written = 0;
    failed = !XmlRpcSocket::nbWrite(p.a, s, &written);
    if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(failed);
  // Reaching this line shows the write failure did not end the process. The errno it left must not
  // count as transient.
  EXPECT_FALSE(XmlRpcSocket::nonFatalError());
}

TEST(XmlRpcSocketTest, ConnectToANameThatDoesNotResolveFails) {
  int fd = XmlRpcSocket::socket();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(XmlRpcSocket::connect(fd, "", 80));
  XmlRpcSocket::close(fd);
}

TEST(XmlRpcSocketTest, ErrorsAreClassifiedAndWritten) {
  struct {
    int code;
    bool transient;
  } cases[] = {{EAGAIN, true},      {EWOULDBLOCK, true},   {EINPROGRESS, true}, {EINTR, true},
               {ECONNRESET, false}, {ECONNREFUSED, false}, {EBADF, false}};
  // errno is set directly because nonFatalError takes no argument and reads errno. The codes for
  // would-block, in-progress and interrupted count as transient, and the others do not.
  for (const auto& c : cases) {
    errno = c.code;
    EXPECT_EQ(XmlRpcSocket::nonFatalError(), c.transient) << c.code;
  }
  // Messages are "error " followed by the number. With no argument the number comes from errno.
  EXPECT_EQ(XmlRpcSocket::getErrorMsg(111), "error 111");
  errno = ECONNRESET;
  EXPECT_EQ(XmlRpcSocket::getErrorMsg(), "error " + std::to_string(ECONNRESET));
}

TEST(XmlRpcSocketTest, BindToPortZeroGetsAPort) {
  int fd = XmlRpcSocket::socket();
  // Binding to port zero lets the system choose a port. getPort reads it back, and it returns -1
  // for an invalid descriptor.
  ASSERT_TRUE(XmlRpcSocket::bind(fd, 0));
  ASSERT_TRUE(XmlRpcSocket::listen(fd, 5));
  EXPECT_GT(XmlRpcSocket::getPort(fd), 0);
  XmlRpcSocket::close(fd);
  EXPECT_EQ(XmlRpcSocket::getPort(-1), -1);
}

// ---- XmlRpcSource

TEST(XmlRpcSourceTest, CloseReleasesOnceAndDeletesOnlyWhenAsked) {
  Record kept;
  {
    // This source has fd -1 and no deleteOnClose. Two closes leave fd at -1 and delete nothing,
    // and the object is destroyed only at the end of the block.
    TestSource src(-1, kept);
    src.close();
    src.close();
    EXPECT_EQ(src.getfd(), -1);
    EXPECT_FALSE(kept.deleted);
  }
  Record owned;
  SocketPair p;
  // The source is heap-allocated because deleteOnClose makes close() delete it, so the test must
  // not delete it again.
  TestSource* src = new TestSource(p.takeA(), owned, true);
  src->close();  // closes the socket and deletes the object
  EXPECT_TRUE(owned.deleted);
}

// ---- XmlRpcDispatch

TEST(XmlRpcDispatchTest, MasksReturnedInOnePassAreCombined) {
  // The idle pair supplies a second source that never becomes ready during the pass.
  SocketPair p, idle;
  Record rec, idleRec;
  TestSource src(p.a, rec);
  TestSource quiet(idle.a, idleRec);
  // A fresh socket is writable, so both R and W fire in one pass, readable first. The handler
  // returns R, then X, and the entry's mask becomes their union R|X instead of the original R|W.
  src.onEvent = [](unsigned e) { return e == R ? R : X; };
  TestDispatch disp;
  disp.addSource(&src, R | W);
  disp.addSource(&quiet, R);
  p.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_EQ(rec.events, (std::vector<unsigned>{R, W}));
  EXPECT_TRUE(idleRec.events.empty());
  auto entries = disp.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].second, R | X);
  EXPECT_EQ(entries[1].second, R);  // fired nothing: mask unchanged
}

TEST(XmlRpcDispatchTest, APausedSourceStaysUnwatchedUntilItsEventsAreSetAndThePassTaskFollows) {
  SocketPair p;
  Record rec;
  TestSource src(p.a, rec);
  TestDispatch disp;
  std::vector<std::string> order;
  // Returning Paused keeps the entry and the socket but stops the dispatcher from watching this
  // source.
  src.onEvent = [&order](unsigned) {
    order.push_back("event");
    return unsigned(XmlRpcDispatch::Paused);
  };
  // The pass task runs after the handlers of each pass, as the expected order shows.
  disp.setPassTask([&order] { order.push_back("after pass"); });
  disp.addSource(&src, R);
  p.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_EQ(order, (std::vector<std::string>{"event", "after pass"}));

  // Still readable, yet not handled while paused (a pass made by another source); the entry
  // and the socket stay.
  SocketPair q;
  Record otherRec;
  TestSource other(q.a, otherRec);
  other.onEvent = [](unsigned) { return R; };
  // A second, active source is needed because a pass only ends once some watched descriptor is
  // ready, and the paused one is not watched.
  disp.addSource(&other, R);
  q.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_EQ(otherRec.events.size(), 1u);
  EXPECT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.closes, 0);
  ASSERT_EQ(disp.entries().size(), 2u);
  // Removing other and setting src's events back to R resumes watching. The unread byte keeps src
  // readable, so the next pass handles it.
  disp.removeSource(&other);
  disp.setSourceEvents(&src, R);
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_EQ(rec.events.size(), 2u);
}

TEST(XmlRpcDispatchTest, ASourceThatWantsNothingMoreIsRemovedAndClosedUnlessKeptOpen) {
  struct {
    bool keepOpen;
    bool deleteOnClose;
    bool closed;
    bool deleted;
  } cases[] = {{true, false, false, false}, {false, false, true, false}, {false, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keepOpen ") + (c.keepOpen ? "1" : "0") + " deleteOnClose " +
                 (c.deleteOnClose ? "1" : "0"));
    SocketPair p;
    Record rec;
    TestSource* src = new TestSource(p.takeA(), rec, c.deleteOnClose);
    src->setKeepOpen(c.keepOpen);
    TestDispatch disp;
    disp.addSource(src, R);
    p.makeReadable();
    ASSERT_TRUE(disp.pass(20.0));
    EXPECT_TRUE(disp.entries().empty());
    EXPECT_EQ(rec.closes, c.closed ? 1 : 0);
    EXPECT_EQ(rec.deleted, c.deleted);
    // A surviving source is cleaned up by the test: keepOpen is cleared so close() releases the
    // descriptor taken from the pair, and then the object is deleted.
    if (!c.deleted) {
      EXPECT_EQ(src->getfd() == -1, c.closed);
      src->setKeepOpen(false);
      src->close();
      delete src;
    }
  }
}

// Adding the same source twice gives two entries, each handled once per pass. removeSource drops
// only one of them, so the count goes from 2 to 1.
TEST(XmlRpcDispatchTest, ASourceEnteredTwiceIsHandledOncePerEntry) {
  SocketPair p;
  Record rec;
  TestSource src(p.a, rec);
  src.onEvent = [](unsigned) { return R; };
  TestDispatch disp;
  disp.addSource(&src, R);
  disp.addSource(&src, R);
  p.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_EQ(rec.events, (std::vector<unsigned>{R, R}));
  EXPECT_EQ(disp.entries().size(), 2u);
  disp.removeSource(&src);
  EXPECT_EQ(disp.entries().size(), 1u);
}

TEST(XmlRpcDispatchTest, ClearFromAHandlerClosesEverySourceAfterThePass) {
  SocketPair p1, p2, p3;
  Record r1, r2, r3;
  TestSource s1(p1.a, r1), s2(p2.a, r2), s3(p3.a, r3);
  TestDispatch disp;
  // clear() inside a handler only marks the list. The remaining handlers still run in this pass,
  // and all three sources are closed once the pass is over.
  s1.onEvent = [&](unsigned) {
    disp.clear();
    EXPECT_EQ(r2.closes + r3.closes, 0);  // nothing is closed while the pass runs
    return R;
  };
  s2.onEvent = s3.onEvent = [](unsigned) { return R; };
  for (TestSource* s : {&s1, &s2, &s3}) disp.addSource(s, R);
  p1.makeReadable();
  p2.makeReadable();
  p3.makeReadable();
  // -1.0 puts no time limit on work(). The loop ends here because the deferred clear leaves the
  // list empty.
  disp.work(-1.0);  // returns once the list is empty
  EXPECT_EQ(r2.events.size(), 1u);
  EXPECT_EQ(r3.events.size(), 1u);
  EXPECT_EQ(r1.closes + r2.closes + r3.closes, 3);
  EXPECT_TRUE(disp.entries().empty());
  // The sources have already closed these descriptors, so the pairs must not close them a second
  // time.
  p1.a = p2.a = p3.a = -1;  // closed by their sources
}

TEST(XmlRpcDispatchTest, ClearOutsideWorkClosesAtOnce) {
  SocketPair p;
  Record rec;
  TestSource* src = new TestSource(p.takeA(), rec, true);
  TestDispatch disp;
  disp.addSource(src, R);
  disp.addSource(src, W);  // entered twice, closed (and deleted) once
  // Outside work(), clear() closes the sources at once, with one close per source and not one per
  // entry.
  disp.clear();
  EXPECT_EQ(rec.closes, 1);
  EXPECT_TRUE(rec.deleted);
  EXPECT_TRUE(disp.entries().empty());
}

TEST(XmlRpcDispatchTest, ExitEndsWorkAfterThePassAndKeepsTheSources) {
  SocketPair p;
  Record rec;
  TestSource src(p.a, rec);
  TestDispatch disp;
  // exit() from a handler lets the current pass finish, then ends work() and leaves the entries in
  // place.
  src.onEvent = [&](unsigned) {
    disp.exit();
    return R;
  };
  disp.addSource(&src, R);
  p.makeReadable();
  disp.work(-1.0);
  EXPECT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(disp.entries().size(), 1u);

  // An exit() before work() starts has no effect on it: work(0.0) still waits once.
  disp.exit();
  src.onEvent = [](unsigned) { return R; };
  disp.work(0.0);
  EXPECT_EQ(rec.events.size(), 2u);  // the byte was never read: still readable
}

TEST(XmlRpcDispatchTest, WorkReturnsWhenTheListIsEmptyOrTheTimeIsUp) {
  TestDispatch empty;
  auto t0 = std::chrono::steady_clock::now();
  empty.work(-1.0);  // nothing to watch: returns at once
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  SocketPair p;
  Record rec;
  TestSource src(p.a, rec);
  TestDispatch disp;
  disp.addSource(&src, R);
  disp.work(0.0);  // a single poll: nothing ready
  t0 = std::chrono::steady_clock::now();
  // Nothing becomes ready, so work(0.2) waits out its full time. The 190 ms lower bound leaves
  // room for timer slack.
  disp.work(0.2);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(disp.entries().size(), 1u);
}

TEST(XmlRpcDispatchTest, AHandlerMayReplaceItsOwnEntry) {
  SocketPair p;
  Record rec;
  TestSource src(p.a, rec);
  TestDispatch disp;
  // The handler removes its own entry and adds a new W|X one in the middle of the pass. The test
  // expects the new mask to survive the returned R and the source not to be closed by the removal.
  src.onEvent = [&](unsigned) {
    disp.removeSource(&src);
    disp.addSource(&src, W | X);
    return R;  // applies to no entry: the removed one is left alone
  };
  disp.addSource(&src, R);
  p.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  auto entries = disp.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, W | X);
  EXPECT_EQ(rec.closes, 0);
}

TEST(XmlRpcDispatchTest, AHandlerMayCloseAndDeleteItself) {
  SocketPair p, other;
  Record rec, otherRec;
  TestDispatch disp;
  TestSource* src = new TestSource(p.takeA(), rec, true);
  // The handler removes its entry and deletes its source, then returns R|W. The dispatcher must
  // neither deliver W to the deleted object nor use its returned mask, yet it must still handle
  // after.
  src->onEvent = [&disp, src](unsigned) {
    disp.removeSource(src);
    src->close();  // deletes src
    return R | W;
  };
  TestSource after(other.a, otherRec);
  after.onEvent = [](unsigned) { return R; };
  disp.addSource(src, R | W);
  disp.addSource(&after, R);
  p.makeReadable();
  other.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_TRUE(rec.deleted);
  EXPECT_EQ(rec.events.size(), 1u);  // no writable event for a deleted source
  EXPECT_EQ(otherRec.events.size(), 1u);
  EXPECT_EQ(disp.entries().size(), 1u);
}

TEST(XmlRpcDispatchTest, SourcesAddedDuringAPassWaitForTheNextOne) {
  SocketPair p1, p2;
  Record r1, r2;
  TestSource s1(p1.a, r1), s2(p2.a, r2);
  TestDispatch disp;
  // s1 adds s2 during the pass and swaps in a plain handler, so the second pass does not add s2
  // again.
  s1.onEvent = [&](unsigned) {
    disp.addSource(&s2, R);
    s1.onEvent = [](unsigned) { return R; };
    return R;
  };
  s2.onEvent = [](unsigned) { return R; };
  disp.addSource(&s1, R);
  p1.makeReadable();
  p2.makeReadable();
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_TRUE(r2.events.empty());  // its descriptor was not part of the wait
  ASSERT_TRUE(disp.pass(20.0));
  EXPECT_EQ(r2.events.size(), 1u);
}

TEST(XmlRpcDispatchTest, ASourceWhoseDescriptorIsNoLongerOpenIsToldInsteadOfWaitingForEver) {
  SocketPair p;
  int fd = p.takeA();
  ::close(fd);
  Record rec;
  // The descriptor number is already closed. keepOpen stops the source from closing a number that
  // may be reused, and with no onEvent the entry is dropped after R is reported, which empties the
  // list and ends work().
  TestSource src(fd, rec);
  src.setKeepOpen(true);  // the descriptor is gone already
  TestDispatch disp;
  disp.addSource(&src, R);
  disp.work(10.0);
  EXPECT_EQ(rec.events, (std::vector<unsigned>{R}));  // its read then meets the error
  EXPECT_TRUE(disp.entries().empty());
}

TEST(XmlRpcDispatchTest, AFailedConnectShowsAsAnExceptionAlone) {
  // A port that is bound but not listening refuses connections.
  int holder = XmlRpcSocket::socket();
  ASSERT_TRUE(XmlRpcSocket::bind(holder, 0));
  int port = XmlRpcSocket::getPort(holder);
  int fd = XmlRpcSocket::socket();
  ASSERT_TRUE(XmlRpcSocket::setNonBlocking(fd));
  // A non-blocking connect is expected to succeed at first. The refusal from the bound but
  // non-listening port shows up only later, during the wait.
  ASSERT_TRUE(XmlRpcSocket::connect(fd, "127.0.0.1", port));
  Record rec;
  TestSource src(fd, rec);
  TestDispatch disp;
  // The source watches both W and X, yet the refused connect must be reported as X alone, with no
  // W.
  disp.addSource(&src, W | X);
  disp.work(20.0);
  EXPECT_EQ(rec.events, (std::vector<unsigned>{X}));
  XmlRpcSocket::close(holder);
}

}  // namespace
