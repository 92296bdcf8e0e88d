// galvora-live: the live-results server's command line.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "app/arg_reader.h"
#include "app/commands.h"

namespace {

// Printed by main when serve is asked for help. The text is separate from the code that reads the
// options, so a changed option, range or default has to be edited here and, where it is listed, in
// kUsage too.
constexpr const char* kServeUsage =
    "Usage: galvora-live serve [OPTIONS]\n"
    "Serve the page queue over HTTP (no operator window).\n"
    "\n"
    "  --db URI            the scoring database (default: the demo meet, written on first use)\n"
    "  --queue FILE        the page queue file (default: demo-pages.txt beside a SQLite database)\n"
    "  --port N            the port to listen on, 0 for a free one (default 8080)\n"
    "  --bind ADDR         the IPv4 address to listen on (default 0.0.0.0)\n"
    "  --refresh SECS      the pages' auto-refresh interval, 5 to 99 (default 5)\n"
    "  --templates DIR     the page templates (default: VendrelTemplates beside the program)\n"
    "  --meet ID           the meet whose name the pages show (default: the database's last meet)\n"
    "  --threads N         HTTP event threads serving every connection, 1 to 256 (default: cores)\n"
    "  --build-threads N   threads that build pages, 1 to 256 (default: two per core)\n"
    "  --idle-timeout SECS drop a client that has not sent its request by then (default 10)\n"
    "  --keep-alive SECS   keep an idle connection open for its next request (default 60)\n"
    "  --per-address N     open connections allowed from one client address (default 0: no limit)\n"
    "  --public-url URL    the spectators' address the QR page shows (default: from the request)\n"
    "  --busy-older        a request whose page would wait too long for a build gets the newest\n"
    "                      kept page, marked older (header X-Galvora-Older), instead of 503\n";

// The 50 to 20000 repeats the bounds DemoDbCommand gives to IntValue. The parentheses in the first
// line stand for its check that exactly one of --out and --pg is given.
constexpr const char* kDemoDbUsage =
    "Usage: galvora-live demo-db (--out PATH.sqlite | --pg URI) [OPTIONS]\n"
    "Write the demo meet and its page queue (demo-pages.txt beside it).\n"
    "\n"
    "  --out PATH.sqlite   write the demo into this SQLite file (replaced)\n"
    "  --pg URI            write the demo into this empty PostgreSQL database\n"
    "  --gymnasts N        competitors of the two-day meet, 50 to 20000 (default 300)\n"
    "  --seed S            the same seed gives the same meet (default 1)\n"
    "  --pages FILE        write the page queue here too (with --pg: instead of demo-pages.txt\n"
    "                      in the current folder)\n";

// The rate's range and both defaults of 1 mirror the bounds and starting values in
// DemoScoreCommand, so they change together.
constexpr const char* kDemoScoreUsage =
    "Usage: galvora-live demo-score --db URI [OPTIONS]\n"
    "Enter the missing routines of the demo's session in progress live (Day 2, women's levels 7-10),\n"
    "until every routine is scored.\n"
    "\n"
    "  --db URI            the demo database to score into\n"
    "  --rate R            routines per second, 1 to 10000 (default 1)\n"
    "  --seed S            the seed of the scores (default 1)\n"
    "  --again             when every routine is scored, clear the session's scores and start it\n"
    "                      over, until stopped (a demo that runs all day)\n";

// The entry goes to standard output, which is why the example appends with ">>"; messages go to
// standard error and stay out of the queue file. The "Team pages" and "Rotation pages" sections
// match the "T" and "R" options of kOptionKinds, and the 18 characters match kSuffixLength. An
// option moved to another page kind needs both places changed.
constexpr const char* kPageUsage =
    "Usage: galvora-live page --db URI [OPTIONS] >> pages.txt\n"
    "Write one page entry of a page queue file, as the operator window's \"Add\" does (with\n"
    "--each-event one per event, as \"Add Each Event\" does). Names are the window's: meets,\n"
    "event groups, events, sessions, levels, age groups and gyms as the database holds them.\n"
    "A list option takes one value and may be repeated (or values joined by commas); without\n"
    "it every value is chosen, as the window's lists start.\n"
    "\n"
    "What the page shows:\n"
    "  --db URI            the scoring database (required)\n"
    "  --meet MEET         meet #1 by MeetID or name (default: the meet used last); repeat for\n"
    "                      meets #2 to #4 of combined rankings\n"
    "  --percent N         the weight of each --meet in combined rankings, in order, 1 to 100\n"
    "                      (default 100)\n"
    "  --group GROUP       the event group (default: meet #1's own)\n"
    "  --event EVENT       an event of the group, or AA, Meet, Team or Rotations (default: the\n"
    "                      group's first event)\n"
    "  --each-event        one page for each event, then AA, Meet, Team and Rotations\n"
    "  --session S         sessions (list)\n"
    "  --level L           levels (list)\n"
    "  --age-group NAME    age groups of a single --level, in a meet with age divisions (list)\n"
    "  --gym NAME          gyms by short name, for individual rankings (list)\n"
    "\n"
    "The title in the menu (\"EVENT SUFFIX\", or \"GROUP - EVENT SUFFIX\"):\n"
    "  --suffix TEXT       Tab Suffix, at most 18 characters\n"
    "  --show-group        Show group in tab\n"
    "  --title TEXT        this title instead\n"
    "\n"
    "Rankings:\n"
    "  --places N          Places to show, 0 for all (default 0)\n"
    "  --ncaa, --no-ncaa   NCAA Mode (default: as meet #1 is set)\n"
    "  --fa-cannot-place   FA's can't take a place\n"
    "  --two-attempts      Only 2 attempts (the group's two-attempt event only)\n"
    "  --no-exhibition     leave out exhibition athletes (Inc exhib athletes?, on by default)\n"
    "\n"
    "Team pages (--event Team):\n"
    "  --scores-to-count N        # Scores to count, 0 for all (default 0)\n"
    "  --designate HOW            Designate Teams: \"by Gym\" (default), \"by ID\" or \"by AA\"\n"
    "  --aa-scores-to-count N     with \"by AA\": all-around scores to count, 0 for all\n"
    "  --team-id COLUMN           Team ID to use: Team1, Team2, Team3 or None (default None)\n"
    "  --specific-id ID           the team IDs of that column to show (list)\n"
    "  --show-gymnasts            Show gymnasts\n"
    "\n"
    "Rotation pages (--event Rotations):\n"
    "  --show-gym          Show gym on rotations\n"
    "  --by-squad          List by squad\n"
    "\n"
    "A value the database does not hold, an option that does not fit the page, and a \"[\", \"]\"\n"
    "or line break in a title or value are refused (status 2) and nothing is written.\n";

// Kept apart because it follows every usage text, the general one and each command's. Its leading
// newline makes the blank line between the two.
constexpr const char* kDatabaseUri =
    "\n"
    "A database URI is a SQLite file (PATH.sqlite, PATH.db or sqlite:PATH) or a PostgreSQL\n"
    "URI (postgresql://...) or connection string (\"host=... dbname=...\").\n";

// The general help. A new command needs an entry here, a branch in CommandUsage and a branch in
// main; without the CommandUsage branch its --help would be passed on to the command itself.
constexpr const char* kUsage =
    "Usage: galvora-live COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  serve       Serve the page queue over HTTP (no operator window)\n"
    "              --db URI --queue FILE --port N --bind ADDR --refresh SECS\n"
    "              --templates DIR --meet ID --threads N --build-threads N\n"
    "              --idle-timeout SECS --keep-alive SECS --per-address N\n"
    "              --public-url URL --busy-older\n"
    "  demo-db     Write the demo meet and its page queue (demo-pages.txt beside it)\n"
    "              --out PATH.sqlite | --pg URI   [--gymnasts N] [--seed S] [--pages FILE]\n"
    "  demo-score  Enter the missing routines of the demo's session in progress live\n"
    "              --db URI [--rate R] [--seed S] [--again]\n"
    "  page        Write a page entry for a page queue file (no operator window)\n"
    "              --db URI [--meet MEET] [--group GROUP] [--event EVENT] ...\n"
    "\n"
    "Run 'galvora-live COMMAND --help' for a command's options.\n";

// The help of one command; nullptr for a command that does not exist.
const char* CommandUsage(const std::string& command) {
  // The comparison is exact, so "Serve" is not a command.
  if (command == "serve") return kServeUsage;
  if (command == "demo-db") return kDemoDbUsage;
  if (command == "demo-score") return kDemoScoreUsage;
  if (command == "page") return kPageUsage;
  // With nullptr main skips the help shortcut, so an unknown command followed by --help still ends
  // in the "unknown command" message and status 2.
  return nullptr;
}

}  // namespace

// Picks the command, runs it and turns its outcome into the exit status: 0 for success or
// requested help, 2 for a wrong command line, 1 for other failures. The commands report errors by
// throwing, and only main prints those messages.
int main(int argc, char** argv) {
  // Set before any command runs, so that no number is read or printed under another locale's
  // rules.
  std::setlocale(LC_ALL, "C");  // "." is the decimal separator everywhere
  // This must come before argv[1] is used: with no arguments it is a null pointer, from which a
  // std::string cannot be made. The help goes to standard error with status 2 because nobody asked
  // for it.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    std::fputs(kDatabaseUri, stderr);
    return 2;
  }
  const std::string command = argv[1];
  // The arguments after the command name: "galvora-live page --db a.db" gives "--db" and "a.db".
  // With a command alone both ends are equal and the list is empty.
  const galvora::app::Args args(argv + 2, argv + argc);
  // Help is looked for before the command runs, so "demo-score --help" works without the required
  // --db. The null test comes first, so the arguments are searched only for a known command.
  if (const char* usage = CommandUsage(command); usage && galvora::app::AsksForHelp(args)) {
    // Requested help is normal output: standard output and status 0, so it can be piped into a
    // pager.
    std::fputs(usage, stdout);
    std::fputs(kDatabaseUri, stdout);
    return 0;
  }
  try {
    // Whatever the command returns becomes the exit status; an exception thrown inside it ends in
    // one of the handlers below.
    if (command == "serve") return galvora::app::ServeCommand(args);
    if (command == "demo-db") return galvora::app::DemoDbCommand(args);
    if (command == "demo-score") return galvora::app::DemoScoreCommand(args);
    if (command == "page") return galvora::app::PageCommand(args);
    // CommandUsage knows none of these three words, so they get past the shortcut above and are
    // answered here with the general help.
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      std::fputs(kDatabaseUri, stdout);
      return 0;
    }
    // The typed word is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    std::fprintf(stderr, "galvora-live: unknown command '%s'\n\n%s%s", command.c_str(), kUsage, kDatabaseUri);
    return 2;
  } catch (const galvora::app::UsageError& e) {
    // Handlers are tried in order, so the one for UsageError has to stay above the one for
    // std::exception, or a wrong option would end with status 1 and without the hint.
    std::fprintf(stderr, "galvora-live %s: %s\nRun 'galvora-live --help' for the options.\n", command.c_str(),
                 e.what());
    return 2;
  } catch (const std::exception& e) {
    // Failures other than usage errors, such as the runtime_error DemoScoreCommand throws for a
    // session without gymnasts. There is no hint about options here, since they were not the
    // problem.
    std::fprintf(stderr, "galvora-live %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
