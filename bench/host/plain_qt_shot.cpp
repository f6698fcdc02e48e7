// The baseline for zo-host's --screenshot: a Qt Widgets program that shows one window with a
// table, and once it has painted and the event loop is idle, writes a PNG of it and exits.
//   plain_qt_shot FILE
#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    QTableWidget table(40, 4);
    table.setWindowTitle(QStringLiteral("商品颜色管理"));
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 4; ++c)
            table.setItem(r, c, new QTableWidgetItem(QStringLiteral("颜色%1").arg(r * 4 + c)));
    table.resize(1000, 700);
    table.show();
    const QString file = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, &table,
                       [&] { QApplication::exit(table.grab().save(file, "PNG") ? 0 : 1); });
    return app.exec();
}
