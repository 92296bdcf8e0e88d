// galvora-live-console: the operator window.
#include <QApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "console/console_options.h"
#include "console/console_start.h"
#include "console/gl_main.h"
#include "console/prompter.h"
#include "demo/demo_files.h"
#include "queue/queue_file.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes its own options (-platform, ...) out of argv
  // Qt takes the system's locale; numbers stay in the "C" form ("." as decimal separator).
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());

  namespace console = galvora::console;
  console::ConsoleOptions options;
  try {
    options = console::ParseConsoleOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const console::UsageError& e) {
    std::fprintf(stderr, "galvora-live-console: %s\n%s", e.what(), console::kConsoleUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(console::kConsoleUsage, stdout);
    return 0;
  }

  console::WindowOptions window;
  std::unique_ptr<galvora::data::Database> db;
  try {
    std::string queue_file = options.open_queue;
    window.db_uri = options.db;
    if (window.db_uri.empty()) {  // the demo meet and its page queue
      const galvora::demo::DemoFiles demo = galvora::demo::EnsureDefaultDemo([](const galvora::demo::DemoFiles& files) {
        std::fprintf(stderr, "Writing the demo meet to %s\n", files.database.c_str());
      });
      window.db_uri = demo.database.string();
      if (queue_file.empty()) queue_file = demo.queue.string();
    }
    db = console::OpenScoringDatabase(window.db_uri);
    if (!queue_file.empty()) window.queue = galvora::queue::ReadQueueFile(queue_file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "galvora-live-console: %s\n", e.what());
    return 1;
  }
  window.server_name = QString::fromStdString(galvora::data::DisplayName(window.db_uri));
  window.templates = console::TemplateFolder();
  window.start = options.start;
  window.port = options.port;
  window.bind = options.bind;

  console::MessageBoxPrompter prompter;
  console::TfrmGLMain main_window(std::move(window), std::move(db), prompter);
  main_window.show();
  if (!options.screenshot.empty()) {
    QCoreApplication::processEvents();
    if (!main_window.grab().save(QString::fromStdString(options.screenshot), "PNG")) {
      std::fprintf(stderr, "galvora-live-console: cannot write %s\n", options.screenshot.c_str());
      return 1;
    }
    return 0;
  }
  return app.exec();
}
