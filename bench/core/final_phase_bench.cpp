// The final phase of a build (unpack each delivered library, merge, stamp, zip, clean up) on
// generated libraries, against the same work done by the command-line tools (cp, unzip, cp -r,
// zip -r, rm -rf) on the same data in the same run.
//
//   build/bench/final_phase_bench [--benchmark_repetitions=5]
//   QS_BENCH_FILES=2000 QS_BENCH_FILE_BYTES=25000 to change the size of each library.

#include "core/LibraryMerger.h"
#include "core/ZipArchive.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Delivered {
    QString archive; // the delivered .zazo_library
    QString folder;  // per-target folder name, "Desktop - 5"
    QString type;
};

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Text of words, about as compressible as source and resource files.
QByteArray filler(QRandomGenerator& random, int bytes)
{
    static const char* words[] = {"library", "module", "method", "return", "integer", "string", "value", "class",
                                  "property", "event",   "handler", "window", "folder", "socket", "build", "target"};
    QByteArray text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        text.append(words[random.bounded(16)]);
        text.append(random.bounded(8) == 0 ? '\n' : ' ');
        if (random.bounded(6) == 0)
            text.append(QByteArray::number(random.bounded(100000)));
    }
    text.truncate(bytes);
    return text;
}

// Four target libraries: two Desktop builds of one library, an iOS and an Android library.
class Libraries {
public:
    static Libraries& instance()
    {
        static Libraries libraries;
        return libraries;
    }
    QString root() const { return mDir.path(); }
    const QList<Delivered>& delivered() const { return mDelivered; }
    qint64 bytes() const { return mBytes; }

private:
    Libraries()
    {
        const int files = envInt("QS_BENCH_FILES", 2000);
        const int fileBytes = envInt("QS_BENCH_FILE_BYTES", 25000);
        QRandomGenerator random(42);
        const struct {
            const char* name;
            const char* type;
            int target;
        } targets[] = {{"MyLib", "Desktop", 5}, {"MyLib", "Desktop", 1}, {"Mobile", "iOS", 11}, {"Droid", "Android", 9}};
        for (const auto& target : targets) {
            const QString source = mDir.path() + QStringLiteral("/source/%1-%2/").arg(target.type).arg(target.target);
            const QString library = source + QString::fromUtf8(target.name);
            const QString type = library + QLatin1Char('/') + QString::fromUtf8(target.type);
            QDir().mkpath(library);
            writeFileAtomically(library + QStringLiteral("/LibraryInfo.json"),
                                QByteArray("{\n    \"Name\": \"") + target.name + "\",\n    \"Version\": \"1.0\"\n}\n");
            for (int i = 0; i < files; ++i) {
                QString path;
                if (i < files / 20)
                    path = type + QStringLiteral("/API/api%1.txt").arg(i);
                else if (i < files / 10)
                    path = type + QStringLiteral("/Resources/res%1.txt").arg(i);
                else
                    path = type + QStringLiteral("/%1 %2/part%3/file%4.bin")
                                      .arg(QString::fromUtf8(target.name))
                                      .arg(target.target)
                                      .arg(i % 9)
                                      .arg(i);
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly))
                    qFatal("cannot write %s", qPrintable(path));
                file.write(filler(random, fileBytes));
                mBytes += fileBytes;
            }
            const QString archive = source + QString::fromUtf8(target.name) + QStringLiteral(".zazo_library");
            ZipArchive::zipFolder(library, archive, ZipArchive::Layout::FolderAsTopEntry);
            mDelivered.append(Delivered{archive, QStringLiteral("%1 - %2").arg(target.type).arg(target.target),
                                        QString::fromUtf8(target.type)});
        }
    }

    QTemporaryDir mDir;
    QList<Delivered> mDelivered;
    qint64 mBytes = 0;
};

void BM_FinalPhase(benchmark::State& state)
{
    Libraries& libraries = Libraries::instance();
    int run = 0;
    for (auto _ : state) {
        const FolderItem build(libraries.root() + QStringLiteral("/ours%1").arg(++run), FolderItem::PathMode::Native);
        build.CreateFolder();
        LibraryMerger::Job job;
        job.buildFolder = build;
        job.today = QDate::currentDate();
        job.metadata = Json{{"Version", 1.5}, {"Copyright", "Copyright {YEAR}"}};
        for (const Delivered& delivered : libraries.delivered()) {
            job.cleanupPaths << build.Child(delivered.folder);
            job.libraries << LibraryMerger::unpackDelivered(
                build, delivered.folder, FolderItem(delivered.archive, FolderItem::PathMode::Native));
        }
        std::atomic_bool cancelled{false};
        const FolderItem result = LibraryMerger::runFinalPhase(job, cancelled);
        state.PauseTiming();
        build.Remove();
        state.ResumeTiming();
        benchmark::DoNotOptimize(result);
    }
    state.counters["input_MB"] = double(libraries.bytes()) / 1e6;
}

// The same work by the command-line tools: copy and unpack each library, copy the first whole,
// copy the later type folders (all but API and Resources when the type is there already), zip the
// merged folder with the folder as its top entry, remove the intermediate folders.
void BM_CommandLinePipeline(benchmark::State& state)
{
    Libraries& libraries = Libraries::instance();
    int run = 0;
    for (auto _ : state) {
        const QString build = libraries.root() + QStringLiteral("/cli%1").arg(++run);
        QString script = QStringLiteral("set -e\nmkdir -p '%1'\ncd '%1'\n").arg(build);
        QString first;
        for (const Delivered& delivered : libraries.delivered()) {
            const QString name = QFileInfo(delivered.archive).completeBaseName();
            script += QStringLiteral("mkdir -p '%1'\ncp '%2' '%1/'\n(cd '%1' && unzip -qo '%3.zazo_library' < /dev/null)\n")
                          .arg(delivered.folder, delivered.archive, name);
            if (first.isEmpty()) {
                first = name;
                script += QStringLiteral("cp -r '%1/%2' '%2'\n").arg(delivered.folder, name);
            } else {
                script += QStringLiteral("if [ -d '%3/%4' ]; then find '%1/%2/%4' -mindepth 1 -maxdepth 1 ! -iname API "
                                         "! -iname Resources -exec cp -r -t '%3/%4/' {} +; else cp -r '%1/%2/%4' '%3/%4'; fi\n")
                              .arg(delivered.folder, name, first, delivered.type);
            }
        }
        script += QStringLiteral("zip -rq '%1.zip' '%1'\nmv '%1.zip' '%1.zazo_library'\n").arg(first);
        for (const Delivered& delivered : libraries.delivered())
            script += QStringLiteral("rm -rf '%1'\n").arg(delivered.folder);
        script += QStringLiteral("rm -rf '%1'\n").arg(first);
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        shell.closeWriteChannel();
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
            const QByteArray error = shell.readAllStandardError();
            state.SkipWithError(error.constData());
            break;
        }
        state.PauseTiming();
        QDir(build).removeRecursively();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FinalPhase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_CommandLinePipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
