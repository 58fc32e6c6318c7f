// The transport interface's own logic (buffered read, retried write, close
// notification, asynchronous read bookkeeping) on an in-process fake.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "security/runtime/exceptions.h"
#include "security/tls/transport/socket_exception.h"
#include "security/tls/transport/vio.h"

namespace orvelle {
namespace {

// Receives come from a queue of chunks: each receive returns at most one
// chunk (split when the caller asks for less). An empty queue is the end of
// the stream. Sends take the next scripted result.
class FakeVio final : public TCRVio {
 public:
  struct SendResult {
    int bytes;      // < 0: accept everything offered
    int errorCode;  // recorded when bytes == 0
  };

  // DestroyTransport is called here, not left to the base destructor, because by the time that
  // runs the fake's members and its overrides of the virtual methods are already gone.
  ~FakeVio() override { DestroyTransport(); }

  void Connect() override { DoConnect(); }

  // A return of 0 has two meanings that only the error state separates: with no error recorded it
  // is the end of the stream, with code 104 it is a failed receive.
  int ReadNoWait(TBytes& buffer, int offset, int count) override {
    ++receives;
    // Clearing first means an error code seen after the call belongs to this call and not to an
    // earlier one.
    ClearError();
    if (failReceive) {
      SetError("receive failed", 104);
      return 0;
    }
    if (chunks.empty()) return 0;
    TBytes& front = chunks.front();
    // A chunk larger than count is consumed in part and its tail stays at the front of the queue.
    // With 100 bytes queued and count 10, 10 are copied and 90 remain for the next receive.
    int n = std::min<int>(count, static_cast<int>(front.size()));
    std::memcpy(buffer.data() + offset, front.data(), n);
    front.erase(front.begin(), front.begin() + n);
    if (front.empty()) chunks.pop_front();
    // The size recorded is the one asked for, not the one delivered. Receives that fail or find
    // the queue empty return earlier, so receiveSizes can be shorter than the receives counter.
    receiveSizes.push_back(count);
    return n;
  }

  // An empty script behaves like {-1, 0}, so a test that scripts nothing gets sends that accept
  // everything.
  int WriteNoWait(const TBytes& buffer, int offset, int count) override {
    ++sends;
    ClearError();
    SendResult r = sendScript.empty() ? SendResult{-1, 0} : sendScript.front();
    if (!sendScript.empty()) sendScript.pop_front();
    if (r.bytes == 0) {
      // A zero result with errorCode 0 records no error, which lets a script tell a send that made
      // no progress from one that failed.
      if (r.errorCode != 0) SetError("send failed", r.errorCode);
      return 0;
    }
    int n = r.bytes < 0 ? count : std::min(count, r.bytes);
    // Only accepted bytes are appended, so written is the stream a peer would have received and
    // can be compared with the source data.
    written.insert(written.end(), buffer.begin() + offset, buffer.begin() + offset + n);
    return n;
  }

  // The timeout argument is ignored. The 1 ms sleep on an empty queue keeps a caller that polls in
  // a loop from spinning at full speed.
  bool WaitForData(int) override {
    if (chunks.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !chunks.empty();
  }

  std::deque<TBytes> chunks;
  std::vector<int> receiveSizes;
  bool failReceive = false;
  int receives = 0;
  std::deque<SendResult> sendScript;
  TBytes written;
  int sends = 0;
};

// Values count up from start and wrap at 256, so a later part of a sequence can be written as its
// own sequence: Sequence(90, 10) equals bytes 10 to 99 of Sequence(100).
TBytes Sequence(size_t n, uint8_t start = 0) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

TEST(TransportVio, SmallReadFillsTheBufferAndKeepsTheRest) {
  FakeVio vio;
  vio.Connect();
  vio.chunks.push_back(Sequence(100));
  TBytes out(10);
  ASSERT_EQ(vio.Read(out, 0, 10), 10);
  EXPECT_EQ(out, Sequence(10));
  ASSERT_EQ(vio.receives, 1);
  EXPECT_EQ(vio.receiveSizes[0], TCRVio::kReadBufferSize);

  // The other 90 bytes come from the buffer without another receive.
  TBytes rest(90);
  ASSERT_EQ(vio.Read(rest, 0, 90), 90);
  EXPECT_EQ(rest, Sequence(90, 10));
  EXPECT_EQ(vio.receives, 1);
}

TEST(TransportVio, LargeReadBypassesTheBuffer) {
  FakeVio vio;
  vio.Connect();
  vio.chunks.push_back(Sequence(1000));
  // The second chunk starts at 1000 % 256 = 232, the value at which the first one leaves off, so
  // the two form one continuous pattern.
  vio.chunks.push_back(Sequence(3096, 1000 % 256));
  TBytes out(4096 + 8);
  ASSERT_EQ(vio.Read(out, 8, 4096), 4096);
  EXPECT_EQ(vio.receives, 2);
  // Straight into the caller's buffer: the first receive asks for all 4096.
  EXPECT_EQ(vio.receiveSizes[0], 4096);
  // After the 1000 bytes of the first chunk, 4096 - 1000 = 3096 are still wanted, and the second
  // receive asks for exactly that.
  EXPECT_EQ(vio.receiveSizes[1], 3096);
  EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + 1008, Sequence(1000).begin()));
}

TEST(TransportVio, BufferedBytesAreServedBeforeALargeRead) {
  FakeVio vio;
  vio.Connect();
  vio.chunks.push_back(Sequence(50));
  vio.chunks.push_back(Sequence(5000, 50));
  TBytes small(20);
  ASSERT_EQ(vio.Read(small, 0, 20), 20);
  TBytes big(5030);
  // The small read leaves 50 - 20 = 30 bytes buffered, and 30 + 5000 = 5030. A lost, repeated or
  // reordered byte would break the sequence that starts at 20.
  ASSERT_EQ(vio.Read(big, 0, 5030), 5030);
  EXPECT_EQ(big, Sequence(5030, 20));
}

TEST(TransportVio, ReadAtEndOfStreamReturnsWhatItHas) {
  struct Case {
    const char* name;
    size_t available;
    int requested;
  };
  const Case kCases[] = {
      {"nothing, small read", 0, 10},
      {"some, small read", 5, 100},
      {"some, large read", 300, 4096},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeVio vio;
    vio.Connect();
    if (c.available > 0) vio.chunks.push_back(Sequence(c.available));
    TBytes out(static_cast<size_t>(c.requested));
    EXPECT_EQ(vio.Read(out, 0, c.requested), static_cast<int>(c.available));
    // One receive may deliver the data and one more may find the end. A higher count would mean
    // that the read goes on asking after the end of the stream.
    EXPECT_LE(vio.receives, 2);
    EXPECT_EQ(vio.ErrorCode(), 0);
  }
}

TEST(TransportVio, ReadStopsOnARecordedError) {
  FakeVio vio;
  vio.Connect();
  vio.failReceive = true;
  TBytes out(10);
  EXPECT_EQ(vio.Read(out, 0, 10), 0);
  EXPECT_EQ(vio.ErrorCode(), 104);
  EXPECT_EQ(vio.ErrorMessage(), "receive failed");
}

TEST(TransportVio, ReadRejectsARangeOutsideTheBuffer) {
  FakeVio vio;
  vio.Connect();
  TBytes out(10);
  // The range ends at 5 + 6 = 11, one past the 10 bytes. The write below has a count of 0 and must
  // still throw, because its offset 11 is itself outside the buffer.
  EXPECT_THROW(vio.Read(out, 5, 6), ArgumentException);
  EXPECT_THROW(vio.Read(out, -1, 2), ArgumentException);
  EXPECT_THROW(vio.Write(out, 11, 0), ArgumentException);
}

TEST(TransportVio, WriteRetriesZeroSendsThreeTimesInAll) {
  struct Case {
    const char* name;
    std::deque<FakeVio::SendResult> script;
    int expectedWritten;
    int expectedSends;
    int expectedError;
  };
  // Scripts that should stop early end in an unused {-1, 0}; if Write went on too long, that entry
  // would accept the remaining bytes and change both counts. In the reset case 10 + 10 bytes go
  // out around two pairs of zero sends, and the seventh send takes the last 80.
  const Case kCases[] = {
      {"all at once", {{-1, 0}}, 100, 1, 0},
      {"in pieces", {{30, 0}, {30, 0}, {-1, 0}}, 100, 3, 0},
      {"three zero sends give up", {{0, 0}, {0, 0}, {0, 0}, {-1, 0}}, 0, 3, 0},
      {"zero sends between progress reset the count",
       {{10, 0}, {0, 0}, {0, 0}, {10, 0}, {0, 0}, {0, 0}, {-1, 0}},
       100,
       7,
       0},
      {"an error ends at once", {{40, 0}, {0, 32}, {-1, 0}}, 40, 2, 32},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeVio vio;
    vio.Connect();
    vio.sendScript = c.script;
    TBytes data = Sequence(100);
    EXPECT_EQ(vio.Write(data, 0, 100), c.expectedWritten);
    EXPECT_EQ(vio.sends, c.expectedSends);
    EXPECT_EQ(vio.ErrorCode(), c.expectedError);
    EXPECT_TRUE(std::equal(vio.written.begin(), vio.written.end(), data.begin()));
  }
}

TEST(TransportVio, CloseFiresOnCloseOnceAndEachAssignmentOnce) {
  FakeVio vio;
  vio.Connect();
  int fired = 0;
  TCRVio* sender = nullptr;
  vio.SetOnClose([&](TCRVio* s) {
    ++fired;
    sender = s;
  });
  // The handler waits to be fired; GetOnClose hands it out.
  TCRVioEvent handler = vio.GetOnClose();
  ASSERT_TRUE(handler);
  EXPECT_TRUE(vio.GetConnected());
  vio.Close();
  EXPECT_TRUE(vio.Closed());
  EXPECT_FALSE(vio.GetConnected());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sender, &vio);
  EXPECT_FALSE(vio.GetOnClose());
  vio.Close();
  EXPECT_EQ(fired, 1);

  // The handler is cleared when fired: a reopened transport needs a new one.
  vio.Connect();
  vio.Close();
  EXPECT_EQ(fired, 1);
  vio.Connect();
  vio.SetOnClose(handler);
  vio.Close();
  EXPECT_EQ(fired, 2);
}

TEST(TransportVio, AnExceptionFromOnCloseIsIgnored) {
  FakeVio vio;
  vio.Connect();
  vio.SetOnClose([](TCRVio*) { throw Exception("handler failed"); });
  // The handler's exception must not leave Close, and the transport must still end up closed.
  EXPECT_NO_THROW(vio.Close());
  EXPECT_TRUE(vio.Closed());
}

// Leaves WaitForData alone, so that calls reach the base implementation.
class BareVio final : public TCRVio {
 public:
  ~BareVio() override { DestroyTransport(); }
  void Connect() override { DoConnect(); }
  int ReadNoWait(TBytes&, int, int) override { return 0; }
  int WriteNoWait(const TBytes&, int, int) override { return 0; }
};

TEST(TransportVio, BaseWaitForDataMustBeOverridden) {
  BareVio vio;
  try {
    vio.WaitForData(0);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The catch clause would also accept a derived class, so the class name is compared too. The
    // message is compared letter for letter, spelling included.
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), "The TCRVio.WaitForData function must be overriden");
  }
  // The base time-outs are fixed at 0 and SetTimeout does not fail.
  vio.SetTimeout(30);
  EXPECT_EQ(vio.GetTimeout(), 0);
}

TEST(TransportVio, AsynchronousReadBookkeeping) {
  FakeVio vio;
  vio.Connect();
  // No pending operation: EndRead has nothing to complete.
  EXPECT_THROW(
      {
        try {
          vio.EndRead();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "Input/Output error");
          // Rethrown so that the surrounding EXPECT_THROW sees the exception after its message has
          // been checked.
          throw;
        }
      },
      Exception);

  // One BeginRead gives one callback, whose EndRead reads the waiting data.
  vio.chunks.push_back(Sequence(5));
  TBytes target(16);
  std::mutex m;
  std::condition_variable cv;
  int callbacks = 0;
  int got = -1;
  // Offset 2 and count 10 stay within the 16 bytes of target. Only 5 bytes are waiting, so the
  // read completes short and fills positions 2 to 6.
  vio.BeginRead(target, 2, 10, [&] {
    int n = vio.EndRead();
    // The counter and the result change under one lock, so a waiter that sees callbacks > 0 also
    // sees the matching got.
    std::lock_guard g(m);
    ++callbacks;
    got = n;
    cv.notify_all();
  });
  {
    std::unique_lock lk(m);
    // The predicate covers a callback that ran before the wait began, and the 5 second limit turns
    // a missing callback into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return callbacks > 0; }));
  }
  EXPECT_EQ(got, 5);
  EXPECT_TRUE(std::equal(target.begin() + 2, target.begin() + 7, Sequence(5).begin()));
  vio.Close();
  EXPECT_EQ(callbacks, 1);
}

TEST(TransportVio, SecondBeginReadWhilePendingFails) {
  FakeVio vio;
  vio.Connect();
  TBytes target(8);
  // No data arrives, so the first operation stays pending.
  vio.BeginRead(target, 0, 8, [] {});
  try {
    vio.BeginRead(target, 0, 8, [] {});
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Input/Output error");
  }
  // Closed explicitly while target still exists: locals are destroyed in reverse order, so target
  // would go before vio's destructor runs.
  vio.Close();
}

TEST(TransportVio, SocketExceptionKeepsItsClassAndCodeWhenCloned) {
  SocketException original =
      SocketException::CreateFmt("Cannot connect to server on host '%s'", {"example"}, 111);
  std::unique_ptr<Exception> copy = CloneException(&original);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->ClassName(), "SocketException");
  // The clone is held through a base pointer; the cast succeeds only if the copy kept its derived
  // type and was not sliced to Exception.
  auto* socket = dynamic_cast<SocketException*>(copy.get());
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(socket->ErrorCode(), 111);
  EXPECT_EQ(socket->Message(), "Cannot connect to server on host 'example'");
  try {
    // Raise is called through the base pointer, yet must throw the derived type: any other type
    // would pass this handler and fail the test.
    copy->Raise();
  } catch (const SocketException& e) {
    EXPECT_EQ(e.ErrorCode(), 111);
  }
  EXPECT_EQ(SocketException::Create("x").ErrorCode(), 0);
}

}  // namespace
}  // namespace orvelle
