// The anchor of the start-up figures: the least a Qt program does that shows a list and fetches
// one page with libcurl. Called as `bare_window <url> <file>`: it shows the list, GETs the URL
// with a fresh handle, adds the answer to the list and writes it as one line to <file>. The
// written file marks the end of its work, as the daily log line marks the end of the tool's
// first query cycle. It then runs its event loop until it is ended, so that it can be measured.

#include "BareCurlGet.h"

#include <QApplication>
#include <QListWidget>

#include <curl/curl.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_window <url> <file>\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication application(argc, argv);

    // The size of the tool's main window, so both paint the same area.
    QListWidget list;
    list.resize(538, 240);
    list.show();

    const std::string answer = bareCurlGet(argv[1]);
    list.addItem(QString::fromStdString(answer).trimmed());

    std::FILE* file = std::fopen(argv[2], "w");
    if (!file || std::fputs(answer.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return application.exec();
}
