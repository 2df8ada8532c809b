// Runs the ExifTool bridge and then only waits, so that a test can kill it and look for the
// ExifTool process it leaves. Usage: exif_bridge_child FILE. Prints "ready" once ExifTool has
// read FILE.

#include "zo/exif/exiftool.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const exif_tag_map tags = zo::exiftool::read_tags(QString::fromLocal8Bit(argv[1]), false, false);
    std::printf("%s\n", tags.empty() ? "failed" : "ready");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}
