// Base64 codec of the XML-RPC library (binary values, HTTP Basic credentials): encoding with a
// line feed after every 72 characters, and lenient decoding that skips anything not base64.
#ifndef XMLRPC_BASE64_H
#define XMLRPC_BASE64_H

template <class CharT = char>
class base64 {
public:
  typedef unsigned char byte_t;
  typedef CharT char_type;

  // Bits set in the caller's state, valued as the standard stream's end-of-file and failure.
  enum { eofbit = 2, failbit = 4 };

  // Line-break policy passed to put: ends a line of 72 characters with a single line feed.
  struct crlf {
    template <class OutIt>
    OutIt operator()(OutIt out) const {
      *out = char_type('\n');
      ++out;
      return out;
    }
  };

  // Packs three bytes into four 6-bit digits, most significant first.
  class three2four {
  public:
    void zero() { _data[0] = _data[1] = _data[2] = 0; }
    void set_0(byte_t b) { _data[0] = b; }
    void set_1(byte_t b) { _data[1] = b; }
    void set_2(byte_t b) { _data[2] = b; }
    byte_t get_0() const { return byte_t(_data[0] >> 2); }
    byte_t get_1() const { return byte_t(((_data[0] & 0x03) << 4) | (_data[1] >> 4)); }
    byte_t get_2() const { return byte_t(((_data[1] & 0x0f) << 2) | (_data[2] >> 6)); }
    byte_t get_3() const { return byte_t(_data[2] & 0x3f); }

  private:
    byte_t _data[3] = {0, 0, 0};
  };

  // Encodes [first, last) and writes the characters to out; returns the advanced out.
  template <class InIt, class OutIt, class State, class LineBreak>
  OutIt put(InIt first, InIt last, OutIt out, State& state, LineBreak lineBreak) const {
    (void)state;
    three2four group;
    int groupsOnLine = 0;
    while (first != last) {
      group.zero();
      group.set_0(byte_t(*first));
      ++first;
      int n = 1;
      if (first != last) {
        group.set_1(byte_t(*first));
        ++first;
        ++n;
        if (first != last) {
          group.set_2(byte_t(*first));
          ++first;
          ++n;
        }
      }
      out = emit(out, group.get_0());
      out = emit(out, group.get_1());
      if (n < 3) {
        // A padded group always ends the input; no line break follows it.
        if (n == 2) {
          out = emit(out, group.get_2());
        } else {
          *out = char_type('=');
          ++out;
        }
        *out = char_type('=');
        ++out;
        break;
      }
      out = emit(out, group.get_2());
      out = emit(out, group.get_3());
      if (++groupsOnLine == kGroupsPerLine) {
        out = lineBreak(out);
        groupsOnLine = 0;
      }
    }
    return out;
  }

  // Decodes [first, last) and writes the bytes to out; characters outside the alphabet are
  // skipped. A misplaced '=' or an unfinished group ends decoding and sets failbit in state.
  template <class InIt, class OutIt, class State>
  OutIt get(InIt first, InIt last, OutIt out, State& state) const {
    for (;;) {
      int digit[4];
      int have = 0;
      for (; have < 4; ++have) {
        int d = next(first, last);
        if (d == kEnd) {
          state |= (have == 0) ? State(eofbit) : State(eofbit | failbit);
          return out;
        }
        if (d == kPad) {
          if (have < 2) {
            state |= State(failbit);
            return out;
          }
          // "xx==": the second '=' belongs to this group too (whatever follows is ignored).
          if (have == 2) next(first, last);
          *out = char_type((digit[0] << 2) | (digit[1] >> 4));
          ++out;
          if (have == 3) {
            *out = char_type(((digit[1] & 0x0f) << 4) | (digit[2] >> 2));
            ++out;
          }
          return out;
        }
        digit[have] = d;
      }
      *out = char_type((digit[0] << 2) | (digit[1] >> 4));
      ++out;
      *out = char_type(((digit[1] & 0x0f) << 4) | (digit[2] >> 2));
      ++out;
      *out = char_type(((digit[2] & 0x03) << 6) | digit[3]);
      ++out;
    }
  }

private:
  static constexpr int kGroupsPerLine = 18;  // 72 characters a line
  static constexpr int kEnd = -1;
  static constexpr int kPad = -2;
  static constexpr int kSkip = -3;

  template <class OutIt>
  static OutIt emit(OutIt out, byte_t sixBits) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    *out = char_type(alphabet[sixBits]);
    ++out;
    return out;
  }

  static int digitOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPad;
    return kSkip;
  }

  // The next digit or '=' of the input, skipping everything else; kEnd at the end.
  template <class InIt>
  static int next(InIt& first, InIt last) {
    while (first != last) {
      int d = digitOf(static_cast<unsigned char>(*first));
      ++first;
      if (d != kSkip) return d;
    }
    return kEnd;
  }
};

#endif  // XMLRPC_BASE64_H
