// The session against a scripted server: what goes on the wire, what comes back, and which
// failures leave the session usable.
#include <gtest/gtest.h>

#include <memory>

#include "platform/imap/session.h"
#include "unit/imap/scripted_stream.h"

namespace zelvo::platform::imap {
namespace {

// A session over a script; the stream stays reachable for inspection.
struct Scripted {
  explicit Scripted(std::vector<Step> script) {
    // The raw pointer is taken before the move, because s is empty once the Session owns the
    // stream. Scripts must be complete: destroying a stream that is still open fails the test for
    // each client step left unwritten.
    auto s = std::make_unique<ScriptedStream>(std::move(script));
    stream = s.get();
    session = std::make_unique<Session>(std::move(s));
  }
  // Not owned: it points into the stream that session holds, so it is valid only while that
  // session lives.
  ScriptedStream* stream;
  std::unique_ptr<Session> session;
};

// Adds the line ending, so a server step is written without its last CRLF. A literal inside a step
// still spells out the CRLF after its {n}.
Step S(std::string bytes) {
  return Step{Step::Server, std::move(bytes) + "\r\n"};
}
// Takes the bytes exactly as they must appear on the wire, CRLF included, since the stream
// compares them byte for byte. A command that waits for a continuation needs a step of its own for
// each part.
Step C(std::string bytes) {
  return Step{Step::Client, std::move(bytes)};
}

TEST(Session, AcceptsOkAndPreauthGreetingsAndRefusesBye) {
  // The temporary Scripted lives until the end of the full expression, so its session is still
  // there while ok() is asked.
  EXPECT_TRUE(Scripted({S("* OK [CAPABILITY IMAP4rev1] ready")}).session->read_greeting().ok());
  EXPECT_TRUE(Scripted({S("* PREAUTH hi")}).session->read_greeting().ok());
  Scripted bye({S("* BYE too many connections")});
  auto g = bye.session->read_greeting();
  ASSERT_FALSE(g.ok());
  // A BYE greeting is reported with the same kind as a NO answer. The detail holds only the
  // server's text, without the BYE word, and the session is given up.
  EXPECT_EQ(g.error().kind, ErrorKind::No);
  EXPECT_EQ(g.error().detail, "too many connections");
  EXPECT_FALSE(bye.session->usable());
}

struct LoginRow {
  std::string user;
  std::string password;
  std::vector<Step> exchange;  // after the greeting
};

TEST(Session, LoginQuotesOrSendsLiterals) {
  // Printable ASCII goes out quoted, with a backslash before each quote and backslash, and an
  // empty string becomes "". Bytes outside ASCII and line breaks force a literal whose count is in
  // bytes: p, c3, a4, s, s makes {5}, and "line\nbreak" makes {10}. The last row also puts an
  // untagged OK before a continuation, which login must pass over instead of taking it as leave to
  // send the password.
  std::vector<LoginRow> rows = {
      {"alice", "alicepw", {C("A1 LOGIN \"alice\" \"alicepw\"\r\n"), S("A1 OK Logged in")}},
      {"a\"b",
       "p\\w \"x\"",
       {C("A1 LOGIN \"a\\\"b\" \"p\\\\w \\\"x\\\"\"\r\n"), S("A1 OK Logged in")}},
      {"", "", {C("A1 LOGIN \"\" \"\"\r\n"), S("A1 OK Logged in")}},
      {"bob",
       "p\xc3\xa4ss",
       {C("A1 LOGIN \"bob\" {5}\r\n"), S("+ OK"), C("p\xc3\xa4ss\r\n"), S("A1 OK Logged in")}},
      {"b\rob",
       "line\nbreak",
       {C("A1 LOGIN {4}\r\n"), S("+ OK"), C("b\rob {10}\r\n"), S("* OK still there"), S("+ OK"),
        C("line\nbreak\r\n"), S("A1 OK Logged in")}},
  };
  for (auto& row : rows) {
    // Every row gets a new session, so its tags start again at A1, and the greeting that the rows
    // leave out is put in front.
    std::vector<Step> script = {S("* OK ready")};
    script.insert(script.end(), row.exchange.begin(), row.exchange.end());
    Scripted t(script);
    ASSERT_TRUE(t.session->read_greeting().ok());
    auto r = t.session->login(row.user, row.password);
    // The streamed text is evaluated only when the expectation fails, so error() is not asked of a
    // successful result.
    EXPECT_TRUE(r.ok()) << row.user << ": " << r.error().text();
  }
}

TEST(Session, LoginRefusalsAndNuls) {
  Scripted refused({S("* OK ready"), C("A1 LOGIN \"alice\" \"wrong\"\r\n"),
                    S("A1 NO [AUTHENTICATIONFAILED] Authentication failed.")});
  ASSERT_TRUE(refused.session->read_greeting().ok());
  auto r = refused.session->login("alice", "wrong");
  ASSERT_FALSE(r.ok());
  // The error text is the kind's prefix followed by the server's words; the bracketed code is left
  // out of it.
  EXPECT_EQ(r.error().text(), "no response: Authentication failed.");
  EXPECT_TRUE(refused.session->usable());

  // The server answers the literal's announcement with a tagged BAD instead of a continuation.
  // Login must then return without sending the password: the script has no step for it, so the
  // stream would report those bytes as unexpected.
  Scripted literal_refused({S("* OK ready"), C("A1 LOGIN \"bob\" {5}\r\n"), S("A1 BAD no")});
  ASSERT_TRUE(literal_refused.session->read_greeting().ok());
  auto b = literal_refused.session->login("bob", "p\xc3\xa4ss");
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().text(), "bad response: no");

  Scripted nul({S("* OK ready")});
  ASSERT_TRUE(nul.session->read_greeting().ok());
  // The length is given because a string built from the bare literal would end at the NUL and hold
  // just "a". The empty written() below shows that the password is checked before even the user
  // name goes out.
  auto n = nul.session->login("alice", std::string("a\0b", 3));
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().kind, ErrorKind::Validate);
  EXPECT_EQ(nul.stream->written(), "");
}

TEST(Session, RunKeepsUntaggedDataAndMapsCompletions) {
  // No greeting is scripted or read here: run works on a session that has only been constructed.
  // The tagged A0 line belongs to no command in progress, so it must neither end A1 nor count
  // among the untagged responses, which leaves SEARCH and EXISTS as the two kept.
  Scripted t({C("A1 UID SEARCH ALL\r\n"), S("* SEARCH 3 5"), S("* 7 EXISTS"),
              S("A0 OK stale completion of nothing"), S("A1 OK Search completed"),
              C("A2 UID STORE 9 +FLAGS (\\Seen)\r\n"), S("A2 NO [CANNOT] read-only"),
              C("A3 FOO\r\n"), S("A3 BAD Error in IMAP command FOO: Unknown command."),
              C("A4 NOOP\r\n"), S("A4 OK NOOP completed")});
  auto r = t.session->run("UID SEARCH ALL");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->untagged.size(), 2u);
  EXPECT_EQ(to_debug_string(r->untagged[0]), "* SEARCH 3 5");
  EXPECT_EQ(to_debug_string(r->completion), "A1 OK Search completed");

  auto no = t.session->run("UID STORE 9 +FLAGS (\\Seen)");
  ASSERT_FALSE(no.ok());
  EXPECT_EQ(no.error().text(), "no response: read-only");
  auto bad = t.session->run("FOO");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "bad response: Error in IMAP command FOO: Unknown command.");
  // NO and BAD are complete answers, so the stream is still in step and the next command can go
  // out as A4.
  EXPECT_TRUE(t.session->usable());
  EXPECT_TRUE(t.session->noop().ok());
}

TEST(Session, UntaggedResponsesKeptPastTheirBudgetDropTheSession) {
  // The kept responses count what they take in memory: an EXISTS takes nothing beyond its slot
  // in the list, so the budget is room for a list of two (and its allocator's header). The budget
  // is per command, so the next command starts from nothing.
  const size_t each = sizeof(Response) + 32;
  std::vector<Step> script = {C("A1 NOOP\r\n"), S("* 1 EXISTS"), S("* 1 EXISTS"), S("A1 OK done"),
                              C("A2 NOOP\r\n")};
  // Two of these fit, as the first command shows, so the third has to break the budget. No
  // completion follows, so the command can end only through the limit or through the end of the
  // script, and the error text tells the two apart.
  for (int i = 0; i < 3; ++i) script.push_back(S("* 1 EXISTS"));
  Scripted t(std::move(script));
  t.session->set_limits(ResponseLimits{.max_kept = 2 * each});
  auto fits = t.session->run("NOOP");
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(fits->untagged.size(), 2u);
  auto flood = t.session->run("NOOP");
  ASSERT_FALSE(flood.ok());
  EXPECT_EQ(flood.error().text(),
            "parse: more than " + std::to_string(2 * each) + " bytes of untagged responses");
  // The flood is abandoned in the middle of a command whose completion was never read, so a later
  // command could not trust what it reads next.
  EXPECT_FALSE(t.session->usable());
}

TEST(Session, RefusesLineBreaksAndNulsBeforeSending) {
  // With an empty script any write at all is reported as unexpected bytes, so each refusal must
  // come before the first byte is sent.
  Scripted t({});
  // The first text would put a second command on the wire if it went out as it stands. CR and LF
  // are also tried alone, and the NUL needs an explicit length to become part of the string.
  for (std::string text : {std::string("NOOP\r\nA9 DELETE INBOX"), std::string("X\nY"),
                           std::string("X\rY"), std::string("X\0Y", 3)}) {
    auto r = t.session->run(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Validate);
    EXPECT_EQ(r.error().text(), "validate: command holds a carriage return, line feed or NUL");
  }
  for (std::string name : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    auto s = t.session->select(name);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text(), "validate: mailbox name holds a carriage return, line feed or NUL");
    EXPECT_FALSE(t.session->examine(name).ok());
    EXPECT_FALSE(t.session->create(name).ok());
    EXPECT_FALSE(t.session->remove(name).ok());
    // Both arguments of rename are tried, since checking one would still let the other break the
    // command line.
    EXPECT_FALSE(t.session->rename(name, "x").ok());
    EXPECT_FALSE(t.session->rename("x", name).ok());
    EXPECT_FALSE(t.session->append(name, "", "", "m").ok());
  }
  EXPECT_EQ(t.stream->written(), "");
  EXPECT_TRUE(t.session->usable());
}

TEST(Session, SelectQuotesTheNameAndReadsTheMailboxState) {
  // The name Old\Mail "x" must arrive with its backslash and both quotes escaped. The numbers are
  // chosen for width: 3857529045 is above the signed 32-bit maximum of 2147483647, and the
  // mod-sequence 715194045007 does not fit in 32 bits at all.
  Scripted t({C("A1 SELECT \"Old\\\\Mail \\\"x\\\"\"\r\n"),
              S("* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)"),
              S("* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Flags permitted."), S("* 172 EXISTS"),
              S("* 1 RECENT"), S("* OK [UIDVALIDITY 3857529045] UIDs valid"),
              S("* OK [UIDNEXT 4392] Predicted next UID"),
              S("* OK [HIGHESTMODSEQ 715194045007] Highest"),
              S("A1 OK [READ-WRITE] Select completed."), C("A2 EXAMINE \"INBOX\"\r\n"),
              S("* 3 EXISTS"), S("A2 OK [READ-ONLY] Examine completed."),
              C("A3 SELECT \"Nope\"\r\n"), S("A3 NO Mailbox doesn't exist: Nope")});
  auto s = t.session->select("Old\\Mail \"x\"");
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(s->exists, 172u);
  EXPECT_EQ(s->recent, 1u);
  EXPECT_EQ(s->uid_validity, 3857529045u);
  EXPECT_EQ(s->uid_next, 4392u);
  EXPECT_EQ(s->highest_modseq, 715194045007u);
  EXPECT_EQ(s->flags.size(), 5u);
  EXPECT_EQ(s->permanent_flags, (std::vector<std::string>{"\\Deleted", "\\Seen", "\\*"}));
  // read_only agrees with the bracketed code of the completion: READ-WRITE gives false here,
  // READ-ONLY gives true for the EXAMINE below.
  EXPECT_FALSE(s->read_only);
  auto e = t.session->examine("INBOX");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->exists, 3u);
  EXPECT_TRUE(e->read_only);
  EXPECT_EQ(t.session->select("Nope").error().text(), "no response: Mailbox doesn't exist: Nope");
}

TEST(Session, ListSendsThePatternAsAnAtomAndReadsEntries) {
  // The pattern * goes out bare, because quotes appear only where the text needs them, as the
  // space in "x y" does. The third entry's name is a literal of four bytes, a"b\, sent in the same
  // step as its announcement.
  Scripted t({C("A1 LIST \"\" *\r\n"), S("* LIST (\\HasNoChildren) \"/\" INBOX"),
              S("* LIST (\\HasNoChildren \\Trash) \"/\" \"Deleted Items\""),
              S("* LIST (\\Noselect) NIL {4}\r\na\"b\\"), S("A1 OK List completed"),
              C("A2 LIST \"a b\" \"x y\"\r\n"), S("A2 OK List completed")});
  auto l = t.session->list("", "*");
  ASSERT_TRUE(l.ok()) << l.error().text();
  ASSERT_EQ(l->size(), 3u);
  EXPECT_EQ((*l)[0].name, "INBOX");
  EXPECT_EQ((*l)[0].delimiter, "/");
  EXPECT_EQ((*l)[1].attributes, (std::vector<std::string>{"\\HasNoChildren", "\\Trash"}));
  EXPECT_EQ((*l)[1].name, "Deleted Items");
  // A NIL delimiter means that the mailbox has no hierarchy, which is kept apart from an empty
  // string.
  EXPECT_EQ((*l)[2].delimiter, std::nullopt);
  // A literal is taken byte for byte: its quote and backslash are content and are not unescaped.
  EXPECT_EQ((*l)[2].name, "a\"b\\");
  EXPECT_TRUE(t.session->list("a b", "x y").ok());
}

TEST(Session, AppendWaitsForTheContinuationBeforeTheMessage) {
  // 11 bytes of subject, two CRLFs, 4 bytes of body and a last CRLF make the 21 announced in the
  // script. The further CRLF after the message ends the command and is not part of that count.
  std::string message = "Subject: hi\r\n\r\nbody\r\n";
  Scripted t({C("A1 APPEND \"Sent\" (\\Seen) \"05-Mar-2024 09:07:03 +0100\" {21}\r\n"),
              S("* 4 EXISTS"), S("+ OK"), C(message + "\r\n"), S("* 5 EXISTS"),
              S("A1 OK [APPENDUID 1 9] Append completed."), C("A2 APPEND \"INBOX\" {21}\r\n"),
              S("A2 NO [TRYCREATE] Mailbox doesn't exist"), C("A3 APPEND \"INBOX\" {21}\r\n"),
              S("+ OK"), C(message + "\r\n"), S("A3 NO [OVERQUOTA] Quota exceeded")});
  // Flags and date are passed ready for the wire, the date with its quotes. Empty ones are left
  // out of the command altogether, as in the two appends below.
  auto a = t.session->append("Sent", "(\\Seen)", "\"05-Mar-2024 09:07:03 +0100\"", message);
  ASSERT_TRUE(a.ok()) << a.error().text();
  // One EXISTS comes before the continuation and one after the message. Both phases feed the same
  // list, and the continuation itself is not counted.
  EXPECT_EQ(a->untagged.size(), 2u);
  EXPECT_EQ(a->completion.code->raw, "1 9");

  auto refused = t.session->append("INBOX", "", "", message);
  ASSERT_FALSE(refused.ok());
  // A NO in place of the continuation gets a kind of its own with a fixed text, and the message
  // must not be sent. A NO after the message, as in the next append, stays an ordinary NO with the
  // server's words.
  EXPECT_EQ(refused.error().kind, ErrorKind::AppendRefused);
  EXPECT_EQ(refused.error().text(), "could not append mail to mailbox");

  auto over = t.session->append("INBOX", "", "", message);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "no response: Quota exceeded");
  EXPECT_TRUE(t.session->usable());
}

TEST(Session, IdleWaitsForDataAndEndsWithDone) {
  // The Stall step stands for the passing of time: the scripted stream ignores the deadlines given
  // to idle_wait, so the 540 seconds are never waited for.
  Scripted t({C("A1 IDLE\r\n"), S("+ idling"), S("* OK Still here"), S("* 4 EXISTS"),
              Step{Step::Stall, ""}, C("DONE\r\n"), S("A1 OK Idle completed."), C("A2 IDLE\r\n"),
              S("+ idling")});
  ASSERT_TRUE(t.session->idle_start().ok());
  auto w = t.session->idle_wait(net::Clock::now() + std::chrono::seconds(540));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->reason, IdleWake::Reason::NewData);
  // The "Still here" line alone does not end the wait, but EXISTS does, and both are returned. The
  // wait must stop there: one more read would use up the Stall, and the second wait would then run
  // into the owed DONE and close the stream.
  ASSERT_EQ(w->responses.size(), 2u);
  EXPECT_EQ(to_debug_string(w->responses[1]), "* 4 EXISTS");
  auto quiet = t.session->idle_wait(net::Clock::now() + std::chrono::seconds(540));
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->reason, IdleWake::Reason::TimedOut);
  // Running out of time while idling is a normal result, unlike a time-out while a command waits
  // for its answer.
  EXPECT_TRUE(t.session->usable());
  ASSERT_TRUE(t.session->idle_done().ok());
  ASSERT_TRUE(t.session->idle_start().ok());
  auto ended = t.session->idle_wait(net::Clock::now() + std::chrono::seconds(540));
  ASSERT_TRUE(ended.ok());
  // The script ends after the second "+ idling", so the stream closes. The wait reports that as a
  // reason rather than an error; the failure appears in idle_done, which can no longer finish the
  // command.
  EXPECT_EQ(ended->reason, IdleWake::Reason::StreamEnded);
  auto done = t.session->idle_done();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().text(), "connection lost");
}

TEST(Session, IdleEndedByTheServerNeedsNoDone) {
  // After the server has completed A1, idle_done must not write DONE, since the next client step
  // is the NOOP. The EXPUNGE must also have been read by then, because the stream reports a write
  // made while a server step is still next.
  Scripted t({C("A1 IDLE\r\n"), S("+ idling"), S("A1 OK Idle ended by the server"),
              S("* 2 EXPUNGE"), C("A2 NOOP\r\n"), S("A2 OK")});
  ASSERT_TRUE(t.session->idle_start().ok());
  auto w = t.session->idle_wait(net::Clock::now() + std::chrono::seconds(540));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->reason, IdleWake::Reason::NewData);
  EXPECT_TRUE(t.session->idle_done().ok());
  EXPECT_TRUE(t.session->noop().ok());
}

TEST(Session, IdleRefusedByTheServer) {
  // A tagged answer instead of the continuation means that idling never began, so idle_start
  // itself has to return the error.
  Scripted t({C("A1 IDLE\r\n"), S("A1 BAD Unknown command IDLE")});
  auto r = t.session->idle_start();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "bad response: Unknown command IDLE");
}

TEST(Session, BrokenStreamsLeaveTheSessionUnusable) {
  // The script ends before the completion, so the next read finds the connection closed. Later
  // commands must keep failing with the same kind.
  Scripted lost({C("A1 NOOP\r\n"), S("* 1 EXISTS")});
  auto r = lost.session->noop();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "connection lost");
  EXPECT_FALSE(lost.session->usable());
  EXPECT_EQ(lost.session->noop().error().kind, ErrorKind::ConnectionLost);

  // MAYBE is none of the completion words OK, NO and BAD, so the line cannot be parsed although
  // its tag fits.
  Scripted garbage({C("A1 NOOP\r\n"), S("A1 MAYBE")});
  auto g = garbage.session->noop();
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error().kind, ErrorKind::Parse);
  EXPECT_FALSE(garbage.session->usable());

  // The owed second client step makes the read fail as a time-out. That also closes the stream, so
  // its destructor does not complain that "never" was not written.
  Scripted silent({C("A1 NOOP\r\n"), C("never")});
  auto s = silent.session->noop();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Timeout);
  EXPECT_TRUE(silent.session->timed_out());
  EXPECT_FALSE(silent.session->usable());
}

TEST(Session, RawExchangeDrivesACommandStepByStep) {
  Scripted t(
      {C("A1 APPEND \"INBOX\" {2}\r\n"), S("+ go"), C("hi\r\n"), S("* 1 EXISTS"), S("A1 OK done")});
  // send_command adds the tag and the CRLF and returns without reading; write_raw adds nothing, so
  // the caller supplies the CRLF that ends the command after the two literal bytes.
  auto tag = t.session->send_command("APPEND \"INBOX\" {2}");
  ASSERT_TRUE(tag.ok());
  EXPECT_EQ(*tag, "A1");
  auto cont = t.session->read_response();
  ASSERT_TRUE(cont.ok());
  EXPECT_EQ(cont->kind, Response::Kind::Continuation);
  ASSERT_TRUE(t.session->write_raw("hi\r\n").ok());
  // Reads on until the line with this tag, collecting the EXISTS on the way. The continuation was
  // already taken by read_response and is not in the list.
  auto done = t.session->read_completion(*tag);
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done->untagged.size(), 1u);
}

}  // namespace
}  // namespace zelvo::platform::imap
