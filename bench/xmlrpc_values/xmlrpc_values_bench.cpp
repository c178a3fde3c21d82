// Parse and write throughput of XmlRpcValue against xmlrpc-c on the same documents, measured
// interleaved in one run (the machine is shared: ratios of medians, not absolute figures).
#include <xmlrpc-c/base.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <tarnwick/XmlRpc.h>

using XmlRpc::XmlRpcValue;

namespace {

using Clock = std::chrono::steady_clock;

// ---- documents

XmlRpcValue binary(int n, int seed) {
  // Each byte is (i * 31 + seed) masked to 8 bits, so every record gets different content, and the
  // value is built from the pointer and the length n.
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += static_cast<char>((i * 31 + seed) & 0xFF);
  return XmlRpcValue(&bytes[0], n);
}

// One record mixing every type, nested three levels.
XmlRpcValue mixedRecord(int i) {
  // Year offsets 100 to 129 and days 1 to 28 give a valid day in every month; months run 1 to 12.
  struct tm when = {};
  when.tm_year = 100 + i % 30;
  when.tm_mon = 1 + i % 12;
  when.tm_mday = 1 + i % 28;
  when.tm_hour = i % 24;
  when.tm_min = i % 60;
  when.tm_sec = (i * 7) % 60;
  XmlRpcValue r;
  r["id"] = i;
  // The angle brackets, ampersand and quotes make writing escape them and parsing unescape them.
  r["name"] = "Customer <" + std::to_string(i) + "> & \"Sons\"";
  r["active"] = XmlRpcValue(i % 3 == 0);
  r["credit"] = i * 0.25 - 100.0;
  r["since"] = XmlRpcValue(&when);
  r["avatar"] = binary(48 + i % 40, i);
  r["notes"] = "plain text without any markup, long enough to be a real note about the account";
  // history is filled by index into eight elements: six ints, the string "last" and the struct
  // detail, whose "flags" holds a bool, a string and a nested array.
  XmlRpcValue& history = r["history"];
  for (int k = 0; k < 6; ++k) history[k] = i * 10 + k;
  history[6] = "last";
  XmlRpcValue& detail = history[7];
  detail["rate"] = 0.2 + (i % 10) * 0.1;
  detail["flags"][0] = XmlRpcValue(true);
  detail["flags"][1] = "x&y";
  detail["flags"][2][0] = XmlRpcValue(false);
  return r;
}

XmlRpcValue smallStruct(int i) {
  XmlRpcValue s;
  s["id"] = i;
  s["name"] = "item" + std::to_string(i);
  s["ok"] = XmlRpcValue(i % 2 == 0);
  return s;
}

// An array of records built until its XML reaches about targetBytes.
std::string document(XmlRpcValue (*record)(int), std::size_t targetBytes) {
  XmlRpcValue all;
  // The size is set to 0 so that all is an empty array before any record goes in.
  all.setSize(0);
  // The count is estimated from record 0's size. For example, a 500-byte record with a
  // 1048576-byte target gives 2097 + 1 = 2098 records. Later records have longer numbers and
  // avatars, so the result is only about targetBytes.
  const std::size_t perRecord = record(0).toXml().size();
  const int n = static_cast<int>(targetBytes / perRecord) + 1;
  for (int i = 0; i < n; ++i) all[i] = record(i);
  return all.toXml();
}

// ---- the two libraries

struct XmlrpcC {
  // One env is shared by every call on this object, and its fault state is checked after parsing.
  xmlrpc_env env;
  XmlrpcC() { xmlrpc_env_init(&env); }
  ~XmlrpcC() { xmlrpc_env_clean(&env); }

  // On success the caller owns the returned value and releases it with xmlrpc_DECREF. A fault ends
  // the process.
  xmlrpc_value* parse(const std::string& xml) {
    xmlrpc_value* v = nullptr;
    xmlrpc_parse_value_xml(&env, xml.data(), xml.size(), &v);
    if (env.fault_occurred) {
      std::fprintf(stderr, "xmlrpc-c cannot parse the document: %s\n", env.fault_string);
      std::exit(1);
    }
    return v;
  }

  std::size_t write(xmlrpc_value* v) {
    // Each call serializes into a fresh block and returns only its size, so the timing includes
    // the block's allocation and release.
    xmlrpc_mem_block* out = xmlrpc_mem_block_new(&env, 0);
    xmlrpc_serialize_value(&env, out, v);
    const std::size_t n = xmlrpc_mem_block_size(out);
    xmlrpc_mem_block_free(out);
    return n;
  }
};

// Seconds per call of f: the median over rounds, each round long enough to time well.
struct Timing {
  std::vector<double> perRound;
  double median() {
    // The vector is sorted in place. With an odd count, such as the default 11 rounds, this is the
    // middle value; with an even count it is the upper of the two middle ones.
    std::sort(perRound.begin(), perRound.end());
    return perRound[perRound.size() / 2];
  }
};

double timeRound(const std::function<void()>& f, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  // The result is the average seconds per call within this round.
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

int callsFor(const std::function<void()>& f) {
  const double once = timeRound(f, 1);
  // The call count aims at about 0.05 s per round: a single call of 2 ms gives 25 calls. The 1e-9
  // floor avoids dividing by zero, and every round makes at least one call.
  return std::max(1, static_cast<int>(0.05 / std::max(once, 1e-9)));
}

// Results are stored into a volatile, so the work that produces them cannot be dropped.
volatile std::size_t gSink;

struct Comparison {
  Comparison(std::string n, std::size_t bo, std::size_t bp, std::function<void()> o,
             std::function<void()> p)
      : name(std::move(n)), bytesOurs(bo), bytesPeer(bp), ours(std::move(o)), peer(std::move(p)) {}
  std::string name;
  std::size_t bytesOurs, bytesPeer;  // document size each library reads or writes
  std::function<void()> ours, peer;
  Timing tOurs, tPeer;
  // Each library gets its own call count, sized by callsFor to its own speed.
  int callsOurs = 0, callsPeer = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric or small argument reads as 3 or less and is raised to 3.
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
  // xmlrpc-c's XML size limit is raised to 64 MB so the documents built here stay within it.
  xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 64u << 20);
  XmlrpcC peer;

  struct Doc {
    const char* name;
    std::string xml;
  };
  std::vector<Doc> docs = {{"mixed", document(mixedRecord, 1u << 20)},
                           {"small-structs", document(smallStruct, 1u << 20)}};

  std::vector<Comparison> cmp;
  std::vector<XmlRpcValue> ourValues;
  std::vector<xmlrpc_value*> peerValues;
  // ourValues, docs and peerValues are not resized after this loop, so the pointers that the
  // closures below keep stay valid.
  ourValues.reserve(docs.size());
  for (const Doc& d : docs) {
    int offset = 0;
    ourValues.emplace_back();
    if (!ourValues.back().fromXml(d.xml, &offset)) {
      std::fprintf(stderr, "cannot parse our own %s document\n", d.name);
      return 1;
    }
    // The parsed peer trees are used for the write comparisons and released at the end of main.
    peerValues.push_back(peer.parse(d.xml));
  }
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const std::string* xml = &docs[i].xml;
    const XmlRpcValue* ours = &ourValues[i];
    xmlrpc_value* theirs = peerValues[i];
    // Both parsers read the same text, so both byte counts are its size. Each parsed tree is
    // released within the call: ours when v goes out of scope, the peer's by xmlrpc_DECREF.
    cmp.emplace_back(
        std::string("parse ") + docs[i].name, xml->size(), xml->size(),
        [xml] {
          XmlRpcValue v;
          int offset = 0;
          v.fromXml(*xml, &offset);
          gSink = static_cast<std::size_t>(offset);
        },
        [xml, &peer] { xmlrpc_DECREF(peer.parse(*xml)); });
    cmp.emplace_back(
        std::string("write ") + docs[i].name, ours->toXml().size(), peer.write(theirs),
        [ours] { gSink = ours->toXml().size(); }, [theirs, &peer] { gSink = peer.write(theirs); });
  }

  // Each operation on its own, its rounds interleaved between the two libraries and
  // alternating which goes first, so that drift of the machine hits both alike; a warm-up call
  // first, so that neither pays for the allocator's clean-up after the previous operation.
  for (Comparison& c : cmp) {
    // Call counts are fixed once per comparison, before any round.
    c.callsOurs = callsFor(c.ours);
    c.callsPeer = callsFor(c.peer);
    for (int r = 0; r < rounds; ++r) {
      for (int turn = 0; turn < 2; ++turn) {
        // In even rounds ours goes first and in odd rounds the peer does. For example, r = 0 gives
        // ours then peer, and r = 1 gives peer then ours.
        const bool oursNow = (turn == 0) == (r % 2 == 0);
        const std::function<void()>& f = oursNow ? c.ours : c.peer;
        // This untimed warm-up call comes before the timed round.
        f();
        (oursNow ? c.tOurs : c.tPeer)
            .perRound.push_back(timeRound(f, oursNow ? c.callsOurs : c.callsPeer));
      }
    }
  }

  unsigned major = 0, minor = 0, point = 0;
  xmlrpc_version(&major, &minor, &point);
  std::printf("XmlRpcValue vs xmlrpc-c %u.%u.%u, median of %d interleaved rounds\n", major, minor,
              point, rounds);
  std::printf("%-22s %10s %12s %12s %12s %8s\n", "operation", "doc bytes", "ours MB/s",
              "xmlrpc-c MB/s", "ms ours/peer", "speed-up");
  bool allFast = true;
  for (Comparison& c : cmp) {
    const double ours = c.tOurs.median(), theirs = c.tPeer.median();
    // For example, a peer median of 30 ms against 9 ms for ours gives 3.33x. A single comparison
    // below 3x makes allFast false.
    const double speedUp = theirs / ours;
    allFast = allFast && speedUp >= 3.0;
    std::printf("%-22s %10zu %12.1f %12.1f %6.2f/%-6.2f %7.2fx\n", c.name.c_str(), c.bytesOurs,
                c.bytesOurs / ours / 1e6, c.bytesPeer / theirs / 1e6, ours * 1e3, theirs * 1e3,
                speedUp);
  }

  // Linearity: the same kind of document at 1, 2, 4 and 8 MB (below about 1 MB the whole tree
  // stays in the processor's caches and each byte costs less).
  std::printf("\nparse time of XmlRpcValue by document size (mixed):\n");
  double previous = 0;
  for (std::size_t mb : {1u, 2u, 4u, 8u}) {
    // mb << 20 is the target in bytes.
    const std::string xml = document(mixedRecord, mb << 20);
    const std::function<void()> parse = [&xml] {
      XmlRpcValue v;
      int offset = 0;
      v.fromXml(xml, &offset);
      gSink = static_cast<std::size_t>(offset);
    };
    Timing t;
    const int calls = callsFor(parse);
    // Only XmlRpcValue is timed here, with no interleaving.
    for (int r = 0; r < rounds; ++r) t.perRound.push_back(timeRound(parse, calls));
    const double s = t.median();
    std::printf("  %zu MB: %8.2f ms, %5.2f ns a byte", mb, s * 1e3,
                s * 1e9 / static_cast<double>(xml.size()));
    // A ratio near 2 means parse time grows in proportion to size. The first size has no previous
    // value to compare with.
    if (previous > 0) std::printf("  (x%.2f for twice the size)", s / previous);
    std::printf("\n");
    previous = s;
  }

  for (xmlrpc_value* v : peerValues) xmlrpc_DECREF(v);
  // The exit status is 0 whether or not the target is met.
  std::printf("\ntarget of 3x xmlrpc-c both ways: %s\n", allFast ? "met" : "NOT met");
  return 0;
}
