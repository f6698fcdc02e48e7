// The baseline of zo-host's --screenshot of the color list: a plain Qt Widgets program that
// opens the same SQLite database through Qt's own driver, shows the same rows in a QTableView
// over a QSqlQueryModel (the list's columns, its order, its window size), and once the table has
// painted and the event loop is idle, writes a PNG of it and exits. --fetch-all fetches every
// row before showing, as zo-host loads them all; without it the model fetches as it scrolls.
//   plain_qt_shot --db FILE [--fetch-all] PNG
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char *db = nullptr, *png = nullptr;
    bool fetchAll = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc) db = argv[++i];
        else if (std::strcmp(argv[i], "--fetch-all") == 0) fetchAll = true;
        else png = argv[i];
    }
    if (!db || !png) return 2;
    QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    base.setDatabaseName(QString::fromLocal8Bit(db));
    if (!base.open()) return 1;
    QSqlQueryModel model;
    model.setQuery(QStringLiteral("SELECT COLOR_ID, COLOR_NUM, COLOR_NAME, RGB_VAL, ROW_VERSION "
                                  "FROM PROD_COLOR t ORDER BY t.COLOR_NUM, t.COLOR_ID"),
                   base);
    if (model.lastError().isValid()) return 1;
    while (fetchAll && model.canFetchMore()) model.fetchMore();
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("颜色编号"));
    model.setHeaderData(2, Qt::Horizontal, QStringLiteral("颜色名称"));
    model.setHeaderData(3, Qt::Horizontal, QStringLiteral("颜色值"));
    QTableView table;
    table.setWindowTitle(QStringLiteral("商品颜色管理"));
    table.setModel(&model);
    table.hideColumn(0);
    table.hideColumn(4);
    table.setColumnWidth(1, 130);
    table.setColumnWidth(2, 160);
    table.setColumnWidth(3, 160);
    table.resize(720, 480);
    table.show();
    // As zo-host takes its picture: once the window has painted and the event loop is idle.
    struct PaintSeen : QObject {
        QWidget* window = nullptr;
        bool painted = false, fired = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->isWidgetType() &&
                static_cast<QWidget*>(o)->window() == window)
                painted = true;
            return false;
        }
    } seen;
    seen.window = &table;
    app.installEventFilter(&seen);
    const QString file = QString::fromLocal8Bit(png);
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &table, [&] {
            if (!seen.painted || seen.fired) return;
            seen.fired = true;
            QTimer::singleShot(0, &table,
                               [&] { QApplication::exit(table.grab().save(file, "PNG") ? 0 : 1); });
        });
    return app.exec();
}
