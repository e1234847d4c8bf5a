/*
 * Wraps one Expat parser so that callers deal only in plain function pointers and small enums. The
 * static handlers recover the stored callbacks from Expat's user data and forward each event,
 * during the feed call that met it. Input enters through feed, or through buffer followed by
 * feed_buffer. A refusal is only reported: parsing goes on unless the callback calls stop.
 */
#include "platform/expat_adapter.h"

#include <expat.h>

#include <climits>
#include <new>

namespace zx {
namespace sax {

struct parser::state {
  XML_Parser xml = nullptr;
  callbacks cb{};
};

namespace {

void XMLCALL on_start(void* ud, const XML_Char* tag, const XML_Char** atts) {
  const callbacks& cb = *static_cast<const callbacks*>(ud);
  cb.start(cb.user, tag, atts);
}

void XMLCALL on_end(void* ud, const XML_Char* tag) {
  const callbacks& cb = *static_cast<const callbacks*>(ud);
  cb.end(cb.user, tag);
}

void XMLCALL on_text(void* ud, const XML_Char* t, int len) {
  const callbacks& cb = *static_cast<const callbacks*>(ud);
  // One run of text may arrive in several calls, so a receiver has to join the pieces itself.
  cb.text(cb.user, t, static_cast<size_t>(len));
}

// Documents carry no entity declarations; refusing them keeps expansion bounded.
void XMLCALL on_entity_decl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                            const XML_Char*, const XML_Char*, const XML_Char*) {
  const callbacks& cb = *static_cast<const callbacks*>(ud);
  cb.refused(cb.user, refusal::entity_declaration);
}

// Expat calls this only where an undeclared entity is not itself an error, as after an unread
// external DTD subset; otherwise the parse fails as not_well_formed.
void XMLCALL on_skipped_entity(void* ud, const XML_Char*, int) {
  const callbacks& cb = *static_cast<const callbacks*>(ud);
  cb.refused(cb.user, refusal::undefined_entity);
}

}  // namespace

std::unique_ptr<parser> parser::create(const callbacks& cb) {
  state* st = new (std::nothrow) state();
  if (!st) return nullptr;
  st->xml = XML_ParserCreate(nullptr);
  if (!st->xml) {
    delete st;
    return nullptr;
  }
  st->cb = cb;
  // Points at the copy in the heap state, whose address stays put, so the caller's struct may go
  // once create returns.
  XML_SetUserData(st->xml, &st->cb);
  XML_SetElementHandler(st->xml, on_start, on_end);
  XML_SetCharacterDataHandler(st->xml, on_text);
  XML_SetEntityDeclHandler(st->xml, on_entity_decl);
  XML_SetSkippedEntityHandler(st->xml, on_skipped_entity);
  XML_SetParamEntityParsing(st->xml, XML_PARAM_ENTITY_PARSING_NEVER);
  std::unique_ptr<parser> p(new (std::nothrow) parser(st));
  // The constructor never ran, so nothing owns st yet and both parts are freed here.
  if (!p) {
    XML_ParserFree(st->xml);
    delete st;
  }
  return p;
}

parser::parser(state* st) : st_(st) {}

parser::~parser() {
  XML_ParserFree(st_->xml);
  delete st_;
}

bool parser::feed(const char* data, size_t len, bool final) {
  return XML_Parse(st_->xml, data, static_cast<int>(len), final ? 1 : 0) == XML_STATUS_OK;
}

char* parser::buffer(size_t len) {
  // Expat takes an int size; a larger len would change value in the cast.
  if (len > static_cast<size_t>(INT_MAX)) return nullptr;
  return static_cast<char*>(XML_GetBuffer(st_->xml, static_cast<int>(len)));
}

bool parser::feed_buffer(size_t len, bool final) {
  return XML_ParseBuffer(st_->xml, static_cast<int>(len), final ? 1 : 0) == XML_STATUS_OK;
}

void parser::stop() { XML_StopParser(st_->xml, XML_FALSE); }

long parser::line() const { return static_cast<long>(XML_GetCurrentLineNumber(st_->xml)); }

long long parser::byte_index() const { return static_cast<long long>(XML_GetCurrentByteIndex(st_->xml)); }

stop_reason parser::reason() const {
  switch (XML_GetErrorCode(st_->xml)) {
    case XML_ERROR_NONE: return stop_reason::none;
    case XML_ERROR_NO_MEMORY: return stop_reason::no_memory;
    case XML_ERROR_UNEXPECTED_STATE: return stop_reason::unexpected_state;
    // Also covers the abort after stop(), so a caller that stopped must remember it did.
    default: return stop_reason::not_well_formed;
  }
}

const char* parser::reason_text() const {
  const XML_LChar* t = XML_ErrorString(XML_GetErrorCode(st_->xml));
  return t ? t : "not well formed";
}

}  // namespace sax
}  // namespace zx
