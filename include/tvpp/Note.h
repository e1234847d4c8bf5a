// A free-text note on a definition's diagram or inside a group, and the
// defaults every new note starts from.  Owned by its definition or group.
#ifndef TVPP_NOTE_H
#define TVPP_NOTE_H

#include <string>

#include "tvpp/Api.h"

namespace TVPP {

class TVPP_API Note {
 public:
  Note() = default;
  Note(const Note&) = default;
  Note& operator=(const Note&) = default;

  virtual void BorderColor(const std::string& color) = 0;
  virtual const std::string& BorderColor() const = 0;
  virtual void BackgroundColor(const std::string& color) = 0;
  virtual const std::string& BackgroundColor() const = 0;
  // The second argument (only this box) means nothing for a note.
  virtual void XCoord(unsigned x, bool onlyThis) = 0;
  virtual unsigned XCoord() const = 0;
  virtual void YCoord(unsigned y, bool onlyThis) = 0;
  virtual unsigned YCoord() const = 0;
  virtual void Height(unsigned height) = 0;
  virtual unsigned Height() const = 0;
  virtual void Width(unsigned width) = 0;
  virtual unsigned Width() const = 0;
  virtual void Title(const std::string& title) = 0;
  virtual const std::string& Title() const = 0;
  virtual std::string& Comment() = 0;

  // Defaults of notes built from now on (colours start "0x0", the rest empty
  // or 0).  Process-wide, not saved.
  static const std::string& DefaultBorderColor();
  static void DefaultBorderColor(const std::string& color);
  static const std::string& DefaultBackgroundColor();
  static void DefaultBackgroundColor(const std::string& color);
  static const std::string& DefaultTitle();
  static void DefaultTitle(const std::string& title);
  static unsigned DefaultTopSpacing();
  static void DefaultTopSpacing(unsigned value);
  static unsigned DefaultBottomSpacing();
  static void DefaultBottomSpacing(unsigned value);
  static unsigned DefaultLeftSpacing();
  static void DefaultLeftSpacing(unsigned value);
  static unsigned DefaultRightSpacing();
  static void DefaultRightSpacing(unsigned value);
  static unsigned DefaultHeight();
  static void DefaultHeight(unsigned value);
  static unsigned DefaultWidth();
  static void DefaultWidth(unsigned value);
  // Changed in place through the reference.
  static std::string& DefaultComment();

 protected:
  ~Note() = default;
};

}  // namespace TVPP

#endif
