// The kinds of error raised inside the plug-in. Each is caught exactly where the behaviour
// turns it into a result code, a false answer or an empty text; none crosses an export.
#pragma once

#include <stdexcept>
#include <string>

namespace transit {

// The message is CP1251 text, like every text of the plug-in.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not a valid number, date or time.
class ConversionError : public Error {
 public:
  using Error::Error;
};

// A format that does not fit its arguments.
class FormatError : public Error {
 public:
  using Error::Error;
};

// A file that cannot be read or written.
class FileError : public Error {
 public:
  using Error::Error;
};

// A record field outside the record.
class RecordError : public Error {
 public:
  using Error::Error;
};

}  // namespace transit
