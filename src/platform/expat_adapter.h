// The one door to the XML parser library: a streaming parser that reports
// element starts and ends and character data to callbacks, refuses entity
// declarations and undefined entities, and tells where it stands.  No other
// unit includes an expat header.
#pragma once

#include <cstddef>
#include <memory>

namespace zx {
namespace sax {

// Why the parser refused a document on its own.
enum class refusal { entity_declaration, undefined_entity };

// What a parse stopped on, when a feed answered false without the callbacks
// having stopped it.
enum class stop_reason { none, no_memory, unexpected_state, not_well_formed };

// What the parser calls; user is handed back unchanged.  attributes holds
// name, value pairs ended by a null name.  Texts are UTF-8, text not ended.
struct callbacks {
  void* user;
  void (*start)(void* user, const char* tag, const char** attributes);
  void (*end)(void* user, const char* tag);
  void (*text)(void* user, const char* text, size_t len);
  void (*refused)(void* user, refusal why);
};

class parser {
 public:
  // A parser for one document; null when none could be made.
  static std::unique_ptr<parser> create(const callbacks& cb);
  ~parser();
  parser(const parser&) = delete;
  parser& operator=(const parser&) = delete;

  // Parses the next piece (final: the last one).  False when parsing stopped,
  // by an error of the document or by stop().
  bool feed(const char* data, size_t len, bool final);
  // Room for len bytes in the parser's own buffer, which feed_buffer then
  // parses without copying them; null when memory runs out (or parsing has
  // stopped).
  char* buffer(size_t len);
  // Parses the first len bytes put into buffer() (final: the last piece).
  bool feed_buffer(size_t len, bool final);
  // Stops parsing from inside a callback; the current feed answers false.
  void stop();
  // Where parsing stands: the line (from 1) and the byte offset (-1 when
  // unknown) of the current event.
  long line() const;
  long long byte_index() const;
  // Why parsing stopped, and the library's text for it (never null).
  stop_reason reason() const;
  const char* reason_text() const;

 private:
  struct state;
  explicit parser(state* st);
  state* st_;
};

}  // namespace sax
}  // namespace zx
