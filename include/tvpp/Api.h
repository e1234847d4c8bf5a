// tvpp -- the object model over the tarvex82 engine, for knowledge-base editors.
//
// Every public class lives in the namespace TVPP and is marked TVPP_API: its
// members, type information and dispatch tables leave libtvpp.so, and a host
// sees the same ones, so that a catch of TVPP::ExceptionSingle in the host
// matches what the library throws.  Nothing else leaves the library.
//
// The object model is single-threaded: the knowledge-base object, every object
// reached from it and the default appearance tables may be used by one thread
// at a time, and nothing in the library locks.
#ifndef TVPP_API_H
#define TVPP_API_H

#if defined(__GNUC__) || defined(__clang__)
#define TVPP_API __attribute__((visibility("default")))
#else
#define TVPP_API
#endif

#endif
