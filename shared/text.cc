// The text rules: a to z is all that upper-casing changes, and a search counts
// from 1.
#include "shared/text.h"

#include "platform/dos/ascii.h"

Text upper_case(std::string_view text) {
  Text result(text);
  for (char& c : result) c = ascii::upper(c);
  return result;
}

int search(std::string_view text, std::string_view wanted) {
  size_t at = text.find(wanted);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}
