// Making and destroying pool objects.  Every class of the object model that
// lives in the pool has one-line factories over PoolNewObject, named as the
// rest of the model expects:
//
//   static DatatypeImp* PoolNewCopy(const DatatypeImp* source, const std::string& name,
//                                   LocaleImp* locale) {
//     return PoolNewObject<DatatypeImp>(source, name, locale);
//   }
//
// A factory returns null when the pool gives no memory and constructs
// nothing; a constructor's exception passes through and the block goes back
// at once.  Callers that keep the object (in a map or list) go through
// RequirePoolObject, so that no null is ever kept.  Owners hold what they own
// in PoolPtr, or destroy it with PoolDestroy.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/ZxbMemPool.h"

namespace TVPP {

template <class T, class... Args>
T* PoolNewObject(Args&&... args) {
  static_assert(alignof(T) <= alignof(std::max_align_t), "pool blocks are max_align_t aligned");
  void* block = nullptr;
  ZxbMemPool::getBytes(static_cast<unsigned>(sizeof(T)), &block);
  if (!block) return nullptr;
  try {
    return ::new (block) T(std::forward<Args>(args)...);
  } catch (...) {
    ZxbMemPool::freeBytes(block);
    throw;
  }
}

// Runs the destructor of the whole object and gives its block back.  T must
// reach the most-derived destructor: a class with a virtual destructor (an
// implementation base such as DefinitionImp) or the object's own class.
// From an interface pointer, dynamic_cast to such a base first.
template <class T>
void PoolDestroy(T* object) {
  static_assert(std::has_virtual_destructor<T>::value || std::is_final<T>::value ||
                    !std::is_polymorphic<T>::value,
                "destroy through a class whose destructor reaches the whole object");
  if (!object) return;
  void* start;
  if constexpr (std::is_polymorphic<T>::value)
    start = dynamic_cast<void*>(object);  // the block begins at the most-derived object
  else
    start = static_cast<void*>(object);
  object->~T();
  ZxbMemPool::freeBytes(start);
}

struct PoolDeleter {
  template <class T>
  void operator()(T* object) const {
    PoolDestroy(object);
  }
};

template <class T>
using PoolPtr = std::unique_ptr<T, PoolDeleter>;

// The object a factory made, or ExceptionSingle "Out of memory" from source.
template <class T>
T* RequirePoolObject(T* object, const char* source) {
  if (!object) throw ExceptionSingleImp(source, MSG_OUT_OF_MEMORY);
  return object;
}

}  // namespace TVPP
