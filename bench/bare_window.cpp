// The floors of the start-up comparison: an empty Qt window of velkin's default size, and
// with --text the same window showing one line in the Japanese font velkin asks for (the
// price of any window with text: the font database and a font loaded). With --play FILE the
// empty window plays FILE through a playbin set going before the window is shown, as the
// plainest Qt program with GStreamer would.
#include <gst/gst.h>

#include <QApplication>
#include <QLabel>
#include <QUrl>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    GstElement* playbin = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--play") == 0) {
        gst_init(nullptr, nullptr);
        playbin = gst_element_factory_make("playbin", nullptr);
        const QByteArray uri = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])).toEncoded();
        g_object_set(playbin, "uri", uri.constData(), nullptr);
        gst_element_set_state(playbin, GST_STATE_PLAYING);
    }
    QLabel w;
    if (text) {
        QFont f;
        f.setFamilies({QString::fromUtf8("ＭＳ ゴシック"), "IPAGothic", "monospace"});
        f.setPointSize(9);
        w.setFont(f);
        w.setText(QString::fromUtf8("ベルキン Velkin."));
    }
    w.resize(329, 329);
    w.show();
    const int status = app.exec();
    if (playbin) {
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    }
    return status;
}
