/*
 * Checks that XML's five special characters become entities, each escaped exactly once.
 */
#include "dav/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo::dav {
namespace {

TEST(XmlEscape, EscapesTheFiveCharacters) {
  EXPECT_EQ(xml_escape("a<b & 'c'\">"), "a&lt;b &amp; &apos;c&apos;&quot;&gt;");
}

}  // namespace
}  // namespace zelvo::dav
