// The enciphered storage form: RC4 over the whole document text, cut into
// 54-byte pieces written as 72-character base64 lines ending in CR LF.  It
// only hides the text from casual reading; it is not protection.
#include <cstring>

#include "engine/core/errs.h"
#include "engine/core/sess.h"
#include "engine/store/xml.h"

namespace zx {

namespace {

// Carries document text to enciphered lines and back. data_line_codec gathers bytes into a piece,
// runs the RC4 stream over it once it is full and encodes it; xml_cipher_sink drives that and
// hands each finished line to the sink below. The RC4 state runs on from line to line, so lines
// decode correctly only from the first one on and in the order written. After the last put, flush
// must be called, or a piece still short of 54 bytes is never written. zx_cipher_key_set stores
// the key that start reads, so a new key does not reach a codec already started.
constexpr char b64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, -1 outside it.
struct b64_table {
  // Signed, so that -1 keeps its sign bit and the decoder can test four values at once by joining
  // them with OR.
  int8_t v[256];
  constexpr b64_table() : v() {
    for (int i = 0; i < 256; ++i) v[i] = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(b64_alphabet[i])] = static_cast<int8_t>(i);
  }
};
const b64_table b64_values{};

inline int b64_value(unsigned char c) { return b64_values.v[c]; }

}  // namespace

void rc4_state::init(const uint8_t* key, size_t len) {
  for (int k = 0; k < 256; ++k) S[k] = static_cast<uint8_t>(k);
  uint8_t jj = 0;
  for (int k = 0; k < 256; ++k) {
    // A short key repeats: with 4 bytes, step k = 5 uses key[1]. An empty key adds 0, which also
    // avoids a modulo by zero.
    jj = static_cast<uint8_t>(jj + S[k] + (len ? key[size_t(k) % len] : 0));
    uint8_t t = S[k];
    S[k] = S[jj];
    S[jj] = t;
  }
  i = j = 0;
}

// XOR with the stream makes the same call encipher and decipher. i, j and S keep their place
// between calls, so two calls of 27 bytes equal one of 54.
void rc4_state::apply(uint8_t* data, size_t len) {
  for (size_t n = 0; n < len; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + S[i]);
    uint8_t t = S[i];
    S[i] = S[j];
    S[j] = t;
    data[n] ^= S[static_cast<uint8_t>(S[i] + S[j])];
  }
}

size_t base64_encode(const uint8_t* data, size_t len, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  size_t w = 0;
  for (size_t k = 0; k < len; k += 3) {
    // Only whole groups are written, with one byte kept for the closing zero: size 73 holds 18
    // groups, the 72 characters of 54 bytes.
    if (w + 4 > size - 1) break;
    uint32_t v = uint32_t(data[k]) << 16;
    if (k + 1 < len) v |= uint32_t(data[k + 1]) << 8;
    if (k + 2 < len) v |= data[k + 2];
    out[w++] = b64_alphabet[(v >> 18) & 63];
    out[w++] = b64_alphabet[(v >> 12) & 63];
    out[w++] = k + 1 < len ? b64_alphabet[(v >> 6) & 63] : '=';
    out[w++] = k + 2 < len ? b64_alphabet[v & 63] : '=';
  }
  out[w] = 0;
  return w;
}

long base64_decode(const char* text, size_t len, uint8_t* out, size_t size) {
  size_t n = 0;
  while (n < len && text[n] != '\r' && text[n] != '\n' && text[n] != 0) ++n;
  if (n % 4 != 0) return -1;
  size_t w = 0;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  for (size_t k = 0; k < n; k += 4) {
    int a = b64_value(t[k]), b = b64_value(t[k + 1]), c = b64_value(t[k + 2]), d = b64_value(t[k + 3]);
    int pad = 0;
    // Padding counts only in the last group. "QQ==" gives pad 2 and bits 0x410000, so just the
    // byte 0x41 is written.
    if (k + 4 == n && t[k + 3] == '=') {
      pad = t[k + 2] == '=' ? 2 : 1;
      if (pad == 2) c = 0;
      d = 0;
    }
    if ((a | b | c | d) < 0) return -1;  // outside the alphabet, or "=" not at the end
    // One byte of out must stay free: a full line reaches its last group with w = 51, and 51 + 3 =
    // 54 still fits a size of 55.
    if (w + size_t(3 - pad) >= size) return -1;
    uint32_t bits = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    out[w++] = uint8_t(bits >> 16);
    if (pad < 2) out[w++] = uint8_t(bits >> 8);
    if (pad < 1) out[w++] = uint8_t(bits);
  }
  if (w < size) out[w] = 0;
  return static_cast<long>(w);
}

void data_line_codec::start(const zx_session_info_* s) {
  static const uint8_t default_key[] = {0x5A, 0x17, 0xC9, 0x02};
  if (s && s->cipher_key_len > 0)
    rc4.init(s->cipher_key, static_cast<size_t>(s->cipher_key_len));
  else
    rc4.init(default_key, sizeof default_key);
  fill = 0;
}

size_t data_line_codec::encode(const char* text, size_t len, char* line, size_t* line_len, bool* ready) {
  *ready = false;
  *line_len = 0;
  size_t taken = 0;
  if (text) {
    // Takes no more than completes the piece: with fill 50 and len 10 it takes 4, and the caller
    // comes back with the other 6.
    taken = len < DATA_PIECE - fill ? len : DATA_PIECE - fill;
    std::memcpy(piece + fill, text, taken);
    fill += taken;
    if (fill < DATA_PIECE) return taken;
  } else if (fill == 0) {
    return 0;
  }
  rc4.apply(piece, fill);
  size_t n = base64_encode(piece, fill, line, DATA_LINE + 1);
  line[n++] = '\r';
  line[n++] = '\n';
  line[n] = 0;
  *line_len = n;
  *ready = true;
  fill = 0;
  return taken;
}

long data_line_codec::decode(const char* line, size_t len, uint8_t* out) {
  if (len > DATA_LINE) len = DATA_LINE;
  long n = base64_decode(line, len, out, DATA_PIECE + 1);
  // A line that fails to decode leaves the RC4 state where it was.
  if (n > 0) rc4.apply(out, size_t(n));
  return n;
}

bool xml_cipher_sink::put(const char* data, size_t len) {
  char line[DATA_LINE + 3];
  while (len > 0) {
    size_t line_len = 0;
    bool ready = false;
    size_t taken = codec.encode(data, len, line, &line_len, &ready);
    data += taken;
    len -= taken;
    if (ready && !below.put(line, line_len)) return false;
  }
  return true;
}

bool xml_cipher_sink::flush() {
  char line[DATA_LINE + 3];
  size_t line_len = 0;
  bool ready = false;
  codec.encode(nullptr, 0, line, &line_len, &ready);
  return !ready || below.put(line, line_len);
}

}  // namespace zx

using namespace zx;

ZX_EXPORT int zx_cipher_key_set(zx_session_info_* session, const unsigned char* key, int key_len) {
  ZX_ENTRY(session, edit_rule::any, ZX_ARG(key));
  if (key_len < 1 || key_len > static_cast<int>(sizeof session->cipher_key)) {
    ZX_REPORT(session, E_ARG, 57, "'key_len' is out of range.");
    return E_ARG;
  }
  // Clears the whole buffer first, so that no tail of a longer earlier key stays behind a shorter
  // one.
  std::memset(session->cipher_key, 0, sizeof session->cipher_key);
  std::memcpy(session->cipher_key, key, size_t(key_len));
  session->cipher_key_len = key_len;
  return 0;
}
