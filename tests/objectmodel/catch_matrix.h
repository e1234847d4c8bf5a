// Which of the exception interfaces catch what a call throws.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "tvpp/Exception.h"

namespace tvpptest {

enum Catcher : unsigned {
  BY_STD = 1u << 0,
  BY_EXCEPTION = 1u << 1,
  BY_SINGLE = 1u << 2,
  BY_MULTIPLE = 1u << 3,
  BY_INVALID_INPUT = 1u << 4,
  BY_CONSTRAINT = 1u << 5,
  BY_USED_BY_OTHER = 1u << 6,
};

template <class E>
bool CaughtAs(const std::function<void()>& call) {
  try {
    call();
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
  return false;
}

// The set of catchers that catch the call's exception, one try per catcher.
inline unsigned CatchersOf(const std::function<void()>& call) {
  unsigned caught = 0;
  if (CaughtAs<std::exception>(call)) caught |= BY_STD;
  if (CaughtAs<TVPP::Exception>(call)) caught |= BY_EXCEPTION;
  if (CaughtAs<TVPP::ExceptionSingle>(call)) caught |= BY_SINGLE;
  if (CaughtAs<TVPP::ExceptionMultiple>(call)) caught |= BY_MULTIPLE;
  if (CaughtAs<TVPP::ExceptionInvalidInput>(call)) caught |= BY_INVALID_INPUT;
  if (CaughtAs<TVPP::ExceptionConstraintViolated>(call)) caught |= BY_CONSTRAINT;
  if (CaughtAs<TVPP::ExceptionUsedByOther>(call)) caught |= BY_USED_BY_OTHER;
  return caught;
}

// The text a call's exception shows, through std::exception.
inline std::string WhatOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// The text of the exception of type E a call throws; another type passes through.
template <class E, class F>
std::string WhatOf(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "nothing thrown";
}

}  // namespace tvpptest
