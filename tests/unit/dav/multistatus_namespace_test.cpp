// Multistatus answers read by namespace: the same answer written with any prefixes, default
// namespaces and white space gives the same responses.
#include <gtest/gtest.h>

#include <string>

#include "dav/multistatus.h"

namespace zelvo::dav {
namespace {

// The three bodies say the same thing in different spellings, so one set of expectations serves
// them all. They also differ in how the text is written: blanks around the token in the first,
// line breaks around the href in the second, and CDATA instead of an entity in the third.
TEST(MultistatusNamespaces, SameAnswerWhateverThePrefixes) {
  struct Row {
    const char* what;
    std::string body;
  };
  const std::vector<Row> rows = {
      {"D: and C:",
       "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
       "<D:response><D:href>/cal/a/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
       "<C:calendar/></D:resourcetype><D:displayname>A &amp; B</D:displayname></D:prop>"
       "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
       "<D:sync-token> tok </D:sync-token></D:multistatus>"},
      {"ns0: and ns2: with white space",
       "<?xml version=\"1.0\"?>\n<ns0:multistatus xmlns:ns0=\"DAV:\" "
       "xmlns:ns2=\"urn:ietf:params:xml:ns:caldav\">\n  <ns0:response>\n    <ns0:href>\n"
       "      /cal/a/\n    </ns0:href>\n    <ns0:propstat>\n      <ns0:prop>\n"
       "        <ns0:resourcetype>\n          <ns0:collection />\n          <ns2:calendar />\n"
       "        </ns0:resourcetype>\n        <ns0:displayname>A &amp; B</ns0:displayname>\n"
       "      </ns0:prop>\n      <ns0:status>HTTP/1.1 200 OK</ns0:status>\n"
       "    </ns0:propstat>\n  </ns0:response>\n  <ns0:sync-token>tok</ns0:sync-token>\n"
       "</ns0:multistatus>"},
      {"default namespaces on each element",
       "<multistatus xmlns=\"DAV:\"><response xmlns=\"DAV:\"><href>/cal/a/</href><propstat>"
       "<prop><resourcetype><collection/><calendar xmlns=\"urn:ietf:params:xml:ns:caldav\"/>"
       "</resourcetype><displayname><![CDATA[A & B]]></displayname></prop>"
       "<status>HTTP/1.1 200 OK</status></propstat></response><sync-token>tok</sync-token>"
       "</multistatus>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto parsed = parse_multistatus(row.body);
    // A refused body ends the test here, before the result is dereferenced below; the parser's own
    // error is printed with the row.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->sync_token, "tok");
    ASSERT_EQ(parsed->responses.size(), 1u);
    const DavResponse& response = parsed->responses[0];
    EXPECT_EQ(response.href, "/cal/a/");
    EXPECT_EQ(response.prop_text(kDavNs, "displayname"), "A & B");
    const XmlElement* type = response.prop(kDavNs, "resourcetype");
    ASSERT_NE(type, nullptr);
    EXPECT_NE(type->child(kCalDavNs, "calendar"), nullptr);
    // The calendar element is found under the CalDAV namespace and not under DAV:, so the lookup
    // must compare the namespace as well as the local name. In the third body it stands inside a
    // DAV: default namespace and replaces that with its own.
    EXPECT_EQ(type->child(kDavNs, "calendar"), nullptr);
  }
}

// The first response carries a status of its own, the second only statuses inside its propstats.
TEST(MultistatusNamespaces, StatusesAndWhatIsNoMultistatus) {
  auto parsed = parse_multistatus(
      "<m:multistatus xmlns:m=\"DAV:\" xmlns:x=\"urn:other\"><m:response><m:href>/a</m:href>"
      "<m:status>HTTP/1.1 404 Not Found</m:status></m:response><m:response><m:href>/b</m:href>"
      "<m:propstat><m:prop><m:getetag>\"1\"</m:getetag></m:prop><m:status>HTTP/1.1 404 Not "
      "Found</m:status></m:propstat><m:propstat><m:prop><x:getetag>x</x:getetag></m:prop>"
      "<m:status>HTTP/1.1 200 OK</m:status></m:propstat></m:response></m:multistatus>");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->responses.size(), 2u);
  EXPECT_EQ(parsed->responses[0].status, 404);
  // A response without a direct status reads 0; neither the 404 nor the 200 of its propstats is
  // taken for it.
  EXPECT_EQ(parsed->responses[1].status, 0);
  EXPECT_EQ(parsed->responses[1].prop(kDavNs, "getetag"), nullptr);  // only in a 404 propstat
  // Both propstats hold a getetag, but only the one under 200 counts, and it belongs to the other
  // namespace.
  EXPECT_EQ(parsed->responses[1].prop_text("urn:other", "getetag"), "x");

  // Refused are an empty body, another root element, the right name without the DAV: namespace,
  // and a document cut off before its end.
  for (const char* body : {"", "<html><body>Welcome</body></html>", "<multistatus/>",
                           "<d:multistatus xmlns:d=\"DAV:\"><d:response>"}) {
    EXPECT_FALSE(parse_multistatus(body)) << body;
  }
  EXPECT_EQ(status_code_of("HTTP/1.1 200 OK"), 200);
  // The reason phrase may be missing; a line without a code gives 0.
  EXPECT_EQ(status_code_of("HTTP/1.1 207"), 207);
  EXPECT_EQ(status_code_of("nonsense"), 0);
}

}  // namespace
}  // namespace zelvo::dav
