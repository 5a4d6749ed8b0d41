// Splitting a built calendar or card into its physical lines, for checks on each line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvo::test {

// The lines of `text`, each of which must end in CR LF; a last line without one fails the test.
inline std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace zelvo::test
