// galvora-live: the live-results server's command line.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "app/arg_reader.h"
#include "app/commands.h"

namespace {

constexpr const char* kUsage =
    "Usage: galvora-live COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  serve       Serve the page queue over HTTP (no operator window)\n"
    "              --db URI --queue FILE --port N --bind ADDR --refresh SECS\n"
    "              --templates DIR --meet ID --threads N --idle-timeout SECS\n"
    "  demo-db     Write the demo meet and its page queue (demo-pages.txt beside it)\n"
    "              --out PATH.sqlite | --pg URI   [--gymnasts N] [--seed S] [--pages FILE]\n"
    "  demo-score  Enter the demo meet's missing routines live\n"
    "              --db URI [--rate R] [--seed S]\n"
    "\n"
    "A database URI is a SQLite file (PATH.sqlite, PATH.db or sqlite:PATH) or a PostgreSQL\n"
    "URI (postgresql://...) or connection string (\"host=... dbname=...\").\n";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");  // "." is the decimal separator everywhere
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  const galvora::app::Args args(argv + 2, argv + argc);
  const bool known = command == "serve" || command == "demo-db" || command == "demo-score";
  if (known && galvora::app::AsksForHelp(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  try {
    if (command == "serve") return galvora::app::ServeCommand(args);
    if (command == "demo-db") return galvora::app::DemoDbCommand(args);
    if (command == "demo-score") return galvora::app::DemoScoreCommand(args);
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "galvora-live: unknown command '%s'\n\n%s", command.c_str(), kUsage);
    return 2;
  } catch (const galvora::app::UsageError& e) {
    std::fprintf(stderr, "galvora-live %s: %s\nRun 'galvora-live --help' for the options.\n", command.c_str(),
                 e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "galvora-live %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
