// One slot table for every library kind of the loaded knowledge base
// (choppers, grammars, phonetics libraries, regexlibs, schemes, vocabularies).
//
// A slot holds a name, a use count and the owned library; a slot without a
// library is free and is reused by the next load or create of its kind, else
// the table grows by one slot.  A slot's position is the library index that
// definitions and hosts keep, so slots are never removed or moved while the
// table lives.
//
// Names are kept as given and compared here byte for byte; the library
// kinds look their libraries up by the one rule of library names
// (library/library.h).
//
// Each kind supplies a traits type (the library kinds: zem_kinds.h):
//   using library = <its record>;
//   static constexpr int already_loaded;        // positive code of a reused load
//   static void destroy(library*) noexcept;     // frees the record
//   static int release_hook(zx_session_info_*, library&);  // last use gone, before destroy
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/errs.h"
#include "engine/core/fault.h"

struct zx_session_info_;

namespace zx {

template <class Kind>
struct slot_deleter {
  void operator()(typename Kind::library* p) const noexcept {
    if (p) Kind::destroy(p);
  }
};

template <class Kind>
using library_ptr = std::unique_ptr<typename Kind::library, slot_deleter<Kind>>;

template <class Kind>
class slot_table {
 public:
  using library = typename Kind::library;

  struct slot {
    std::string name;
    int32_t uses = 0;
    library_ptr<Kind> lib;
    bool in_use() const { return lib != nullptr; }
  };

  int32_t size() const { return static_cast<int32_t>(slots_.size()); }

  // The slot at index, or null for an index outside the table.
  slot* at(int32_t index) {
    if (index < 0 || index >= size()) return nullptr;
    return &slots_[static_cast<size_t>(index)];
  }
  const slot* at(int32_t index) const {
    if (index < 0 || index >= size()) return nullptr;
    return &slots_[static_cast<size_t>(index)];
  }

  // Index of the first slot in use for which same(slot) holds, else -1.
  template <class Pred>
  int32_t find_if(Pred&& same) const {
    for (int32_t i = 0; i < size(); ++i)
      if (slots_[static_cast<size_t>(i)].in_use() && same(slots_[static_cast<size_t>(i)])) return i;
    return -1;
  }
  int32_t find(const std::string& name) const {
    return find_if([&](const slot& sl) { return sl.name == name; });
  }

  // Puts a new library with one use into the first free slot, else into a
  // slot appended to the table.  -1001 when the table cannot grow (the
  // library is then freed).
  int insert(const std::string& name, library_ptr<Kind> lib, int32_t* index) { return adopt(name, lib, index); }

  // The same, but a library the table could not take stays with the caller
  // (whose kind may have to give back what it holds before it is freed).
  int adopt(const std::string& name, library_ptr<Kind>& lib, int32_t* index) {
    *index = -1;
    try {
      if (fault_hit()) throw std::bad_alloc();
      std::string kept(name);
      int32_t free_index = -1;
      for (int32_t i = 0; i < size() && free_index < 0; ++i)
        if (!slots_[static_cast<size_t>(i)].in_use()) free_index = i;
      if (free_index < 0) {
        slots_.emplace_back();
        free_index = size() - 1;
      }
      slot& sl = slots_[static_cast<size_t>(free_index)];
      sl.name.swap(kept);
      sl.uses = 1;
      sl.lib = std::move(lib);
      *index = free_index;
      return 0;
    } catch (const std::bad_alloc&) {
      return E_NO_MEMORY;
    }
  }

  // Load by name with reuse: a slot in use that same() accepts gains a use and
  // gives Kind::already_loaded; otherwise make(library_ptr&) builds the
  // library (its negative status is returned and nothing is kept) and it is
  // inserted under the name; the result is then make's non-negative status.
  template <class Make, class Pred>
  int load(const std::string& name, Make&& make, Pred&& same, int32_t* index) {
    *index = -1;
    int32_t hit = find_if(same);
    if (hit >= 0) {
      ++slots_[static_cast<size_t>(hit)].uses;
      *index = hit;
      return Kind::already_loaded;
    }
    library_ptr<Kind> lib;
    int rc = make(lib);
    if (rc < 0) return rc;
    if (!lib) return E_ARG;
    if (int ins = insert(name, std::move(lib), index)) return ins;
    return rc;
  }
  template <class Make>
  int load(const std::string& name, Make&& make, int32_t* index) {
    return load(name, std::forward<Make>(make), [&](const slot& sl) { return sl.name == name; }, index);
  }

  // Adds a use to a slot in use.
  int hold(int32_t index) {
    slot* sl = at(index);
    if (!sl || !sl->in_use()) return E_INDEX;
    ++sl->uses;
    return 0;
  }

  // Drops one use; the last one runs the kind's release hook, frees the
  // library and frees the slot.  Nothing for a free slot or a bad index.
  int release(zx_session_info_* s, int32_t index) {
    slot* sl = at(index);
    if (!sl || !sl->in_use()) return 0;
    if (--sl->uses > 0) return 0;
    int rc = Kind::release_hook(s, *sl->lib);
    sl->lib.reset();
    sl->name.clear();
    sl->uses = 0;
    return rc;
  }

  // Teardown: every slot in use is released once (its holders are gone with
  // the knowledge base), then whatever is still held is freed with the table.
  // Every slot is visited; the first failure is returned.
  int release_all(zx_session_info_* s) {
    int first = 0;
    for (int32_t i = 0; i < size(); ++i) {
      int rc = release(s, i);
      if (rc < 0 && first == 0) first = rc;
    }
    clear();
    return first;
  }

  void clear() noexcept {
    std::vector<slot> gone;
    gone.swap(slots_);
  }

 private:
  std::vector<slot> slots_;
};

}  // namespace zx
