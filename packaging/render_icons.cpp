// Build tool: writes the program's icon as PNG files for the hicolor theme, drawn by the
// same code as the window's icon (src/ui/icons.cpp, compiled into this tool), at each size
// itself, so 128 px is drawn, not a smaller picture scaled up.
//   morvent_render_icons OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/SIZExSIZE/morvent.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "icons.h"

int main(int argc, char** argv) {
    // Drawing needs no screen; the offscreen platform keeps the build free of a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: morvent_render_icons OUTPUT_FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2").arg(root).arg(size);
        const QString file = folder + QStringLiteral("/morvent.png");
        const QImage picture = MorventPicture(size).toImage();
        if (size <= 0 || !QDir().mkpath(folder) || picture.size() != QSize(size, size) ||
            !picture.save(file, "PNG")) {
            std::fprintf(stderr, "morvent_render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
