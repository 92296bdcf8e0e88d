/*
 * Turns the argument list into a ConsoleOptions in one pass from left to right, or throws
 * UsageError at the first mistake. The result starts from the struct's defaults, so an option not
 * given keeps its header value. Only the port and the public address have their content checked
 * here; the other texts are passed on as given.
 */
#include "console/console_options.h"

#include <charconv>

#include "web/qr_page.h"

namespace galvora::console {

const char* const kConsoleUsage =
    "Usage: galvora-live-console [--db URI] [--open-queue FILE] [--start] [--port N] [--bind ADDR]\n"
    "                           [--public-url URL] [--screenshot FILE.png] [--restore FILE]\n"
    "\n"
    "The operator window of Galvora Live: compose the page queue, start and stop the web service.\n"
    "  --db URI           use this scoring database (a SQLite file or a PostgreSQL URI);\n"
    "                     without it the registered server in use (File > Manage Servers)\n"
    "  --open-queue FILE  load the page queue from FILE (one page entry per line)\n"
    "  --start            start the web service once the window has loaded\n"
    "  --port N           the web service's port, 1 to 65535 (default 80)\n"
    "  --bind ADDR        the interface to listen on (default 0.0.0.0, every interface)\n"
    "  --public-url URL   the spectators' address (http:// or https://) the QR poster and the\n"
    "                     window show (default: this computer's own addresses)\n"
    "  --screenshot FILE  save a picture of the loaded window as PNG and end\n"
    "  --restore FILE     serve again what a copy saved before it restarted after a lost\n"
    "                     database connection (the program passes this itself)\n";

ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& args) {
  ConsoleOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read it as an
    // option itself. With `--db a.db --start`, i goes from 0 to 1 here and the loop goes on at 2.
    // The next argument is taken whatever it looks like, even when it begins with dashes.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
      return args[++i];
    };
    if (option == "--help" || option == "-h") {
      // Parsing goes on after this, so a later mistake still throws.
      options.help = true;
    } else if (option == "--db") {
      options.db = value();
    } else if (option == "--open-queue") {
      options.open_queue = value();
    } else if (option == "--start") {
      options.start = true;
    } else if (option == "--port") {
      const std::string& text = value();
      int port = 0;
      // from_chars skips no blanks and takes no plus sign. The test on end refuses trailing text:
      // for `80x` it parses 80 but stops before the x.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
      if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        throw UsageError("--port must be a number from 1 to 65535, not '" + text + "'");
      options.port = port;
    } else if (option == "--bind") {
      options.bind = value();
    } else if (option == "--public-url") {
      const std::string& text = value();
      if (!web::IsPublicUrl(text))
        throw UsageError("--public-url must be an http:// or https:// address such as https://results.example.org/, "
                         "not '" + text + "'");
      options.public_url = text;
    } else if (option == "--restore") {
      options.restore = value();
    } else if (option == "--screenshot") {
      options.screenshot = value();
    } else {
      throw UsageError("unknown option " + option);
    }
  }
  return options;
}

}  // namespace galvora::console
