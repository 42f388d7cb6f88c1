// The final phase of a build (unpack each delivered library, merge, stamp, zip, clean up) on
// generated libraries of 200, 2,000 and 8,000 files each, against the same work done by the
// command-line tools (cp, unzip, cp -r, zip -r, rm -rf) and by a near-limit pipeline of the same
// tools run in parallel, on the same data in the same run, all at deflate level 6. Each side
// reports its wall time and its total CPU time ("cpu_s": every thread of ours, every child process
// of the pipelines); ours also reports the process's peak memory ("peak_MB"). Ours unpacks the four
// libraries as the build processor does when they are delivered one right after the other: each on
// a worker of its own, the merge waiting for them.
//
// BM_BuildWithIDE is a whole build against the IDE stand-in (zazo-ide-sim), one Desktop step of
// four targets, each target's build taking QS_BENCH_IDE_BUILD_MS (default 1000) and delivering a
// library of 2,000 or 8,000 files: "inline" unpacks each library on the event loop before the IDE
// is asked for the next target (as builds did before), "background" unpacks it on a worker while
// the IDE builds on. "longest_pause_ms" is the longest stretch the event loop did not run.
//
//   build/bench/final_phase_bench [--benchmark_repetitions=5] [--benchmark_filter=BM_FinalPhase]
//   QS_BENCH_FILE_BYTES=25000 to change the size of each file.

#include "core/BuildProcessor.h"
#include "core/IDESocket.h"
#include "core/IPCFraming.h"
#include "core/LibraryMerger.h"
#include "core/ZipArchive.h"
#include "platform/AtomicFile.h"
#include "platform/WorkPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/resource.h>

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

// CPU seconds spent so far by this process (every thread) or by its waited-for children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Four target libraries: two Desktop builds of one library, an iOS and an Android library.
class Libraries {
public:
    // The libraries of that many files each, made once per size.
    static Libraries& instance(int files)
    {
        static std::map<int, std::unique_ptr<Libraries>> made;
        std::unique_ptr<Libraries>& libraries = made[files];
        if (!libraries)
            libraries.reset(new Libraries(files));
        return *libraries;
    }
    QString root() const { return mDir.path(); }
    const QList<Delivered>& delivered() const { return mDelivered; }
    qint64 bytes() const { return mBytes; }

private:
    explicit Libraries(int files)
    {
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
    Libraries& libraries = Libraries::instance(int(state.range(0)));
    int run = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const FolderItem build(libraries.root() + QStringLiteral("/ours%1").arg(++run), FolderItem::PathMode::Native);
        build.CreateFolder();
        LibraryMerger::Job job;
        job.buildFolder = build;
        job.today = QDate::currentDate();
        job.metadata = Json{{"Version", 1.5}, {"Copyright", "Copyright {YEAR}"}};
        // Delivered one right after the other: each unpacked on a worker of its own.
        QList<QFuture<FolderItem>> unpacking;
        for (const Delivered& delivered : libraries.delivered()) {
            const FolderItem library(delivered.archive, FolderItem::PathMode::Native);
            auto opened = std::make_shared<LibraryMerger::DeliveredLibrary>(library);
            job.cleanupPaths << build.Child(delivered.folder);
            job.libraries << LibraryMerger::unpackedFolderFor(build, delivered.folder, library);
            unpacking << QtConcurrent::run(WorkPool::instance(), [build, folder = delivered.folder, opened] {
                return LibraryMerger::unpackDelivered(build, folder, *opened);
            });
        }
        job.awaitDeliveries = [&unpacking](LibraryMerger::Job& work) {
            for (QFuture<FolderItem>& library : unpacking)
                work.deliveredItems.insert(library.result().NativePath(), LibraryMerger::itemNames(library.result()));
        };
        std::atomic_bool cancelled{false};
        const FolderItem result = LibraryMerger::runFinalPhase(job, cancelled);
        cpu += cpuSeconds(RUSAGE_SELF) - cpuBefore;
        state.PauseTiming();
        build.Remove();
        state.ResumeTiming();
        benchmark::DoNotOptimize(result);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["input_MB"] = double(libraries.bytes()) / 1e6;
}

// Runs a shell script in the build folder; false (with the error reported) when it fails.
bool runScript(benchmark::State& state, const QString& script, double& cpu)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        const QByteArray error = shell.readAllStandardError();
        state.SkipWithError(error.constData());
        return false;
    }
    cpu += cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return true;
}

// The same work by the command-line tools: copy and unpack each library, copy the first whole,
// copy the later type folders (all but API and Resources when the type is there already), zip the
// merged folder with the folder as its top entry, remove the intermediate folders.
void BM_CommandLinePipeline(benchmark::State& state)
{
    Libraries& libraries = Libraries::instance(int(state.range(0)));
    int run = 0;
    double cpu = 0;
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
        script += QStringLiteral("zip -6 -rq '%1.zip' '%1'\nmv '%1.zip' '%1.zazo_library'\n").arg(first);
        for (const Delivered& delivered : libraries.delivered())
            script += QStringLiteral("rm -rf '%1'\n").arg(delivered.folder);
        script += QStringLiteral("rm -rf '%1'\n").arg(first);
        if (!runScript(state, script, cpu))
            break;
        state.PauseTiming();
        QDir(build).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Close to the best the command-line tools can do on this work: the four libraries unpacked in
// parallel, folders merged by renaming instead of copying, the merged tree zipped as eight
// parallel shards (contiguous runs of the sorted entry list) joined by zipmerge, which gives the
// same entries as ours, and the clean-up in parallel.
void BM_NearLimitPipeline(benchmark::State& state)
{
    Libraries& libraries = Libraries::instance(int(state.range(0)));
    int run = 0;
    double cpu = 0;
    for (auto _ : state) {
        const QString build = libraries.root() + QStringLiteral("/limit%1").arg(++run);
        QString script = QStringLiteral("set -e\nmkdir -p '%1'\ncd '%1'\n").arg(build);
        QString first;
        for (const Delivered& delivered : libraries.delivered()) {
            const QString name = QFileInfo(delivered.archive).completeBaseName();
            script += QStringLiteral("mkdir -p '%1'\n(cp '%2' '%1/' && cd '%1' && unzip -qo '%3.zazo_library' < /dev/null) &\n")
                          .arg(delivered.folder, delivered.archive, name);
        }
        script += QStringLiteral("wait\n");
        for (const Delivered& delivered : libraries.delivered()) {
            const QString name = QFileInfo(delivered.archive).completeBaseName();
            if (first.isEmpty()) {
                first = name;
                script += QStringLiteral("mv '%1/%2' '%2'\n").arg(delivered.folder, name);
            } else {
                script += QStringLiteral("if [ -d '%3/%4' ]; then for item in '%1/%2/%4'/*; do base=$(basename \"$item\"); "
                                         "case \"$(echo \"$base\" | tr A-Z a-z)\" in api|resources) ;; *) "
                                         "[ -e '%3/%4/'\"$base\" ] || mv \"$item\" '%3/%4/' ;; esac; done; "
                                         "else mv '%1/%2/%4' '%3/%4'; fi\n")
                              .arg(delivered.folder, name, first, delivered.type);
            }
        }
        script += QStringLiteral("find '%1' | LC_ALL=C sort > entries\n"
                                 "lines=$(wc -l < entries)\nsplit -l $(( (lines + 7) / 8 )) -d entries shard\n"
                                 "for list in shard*; do zip -6 -q \"$list.zip\" -@ < \"$list\" & done\nwait\n"
                                 "zipmerge '%1.zazo_library' shard*.zip\n")
                      .arg(first);
        QStringList leftovers{QStringLiteral("'%1'").arg(first), QStringLiteral("shard*"), QStringLiteral("entries")};
        for (const Delivered& delivered : libraries.delivered())
            leftovers << QStringLiteral("'%1'").arg(delivered.folder);
        for (const QString& leftover : std::as_const(leftovers))
            script += QStringLiteral("rm -rf %1 &\n").arg(leftover);
        script += QStringLiteral("wait\n");
        if (!runScript(state, script, cpu))
            break;
        state.PauseTiming();
        QDir(build).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}


// The IDE stand-in, started once per library size, its large libraries made by a first build.
class Ide {
public:
    static Ide* instance(int files)
    {
        static std::map<int, std::unique_ptr<Ide>> started;
        std::unique_ptr<Ide>& ide = started[files];
        if (!ide)
            ide.reset(new Ide(files));
        return ide->mSocket ? ide.get() : nullptr;
    }
    IDESocket* socket() const { return mSocket.get(); }
    QString project() const { return mDir.path() + QStringLiteral("/MyLib.zazo_project"); }
    QString temporary() const { return mDir.path() + QStringLiteral("/tmp"); }
    ~Ide()
    {
        mSocket.reset();
        mProcess.kill();
        mProcess.waitForFinished(2000);
    }

private:
    explicit Ide(int files)
    {
        const QString name = QStringLiteral("ZazoFinalPhaseBench%1x%2").arg(QCoreApplication::applicationPid()).arg(files);
        QDir().mkpath(temporary());
        writeFileAtomically(project(), "Type=Desktop\n");
        Json config = Json::object();
        config["libraryFiles"] = files;
        config["libraryFileBytes"] = envInt("QS_BENCH_FILE_BYTES", 25000);
        config["buildDelayMs"] = envInt("QS_BENCH_IDE_BUILD_MS", 1000);
        config["buildFolder"] = (mDir.path() + QStringLiteral("/Builds")).toStdString();
        writeFileAtomically(mDir.path() + QStringLiteral("/sim.json"), QByteArray::fromStdString(toIndentedJson(config, 2)));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZAZO_IPCPATH"), name);
        environment.insert(QStringLiteral("ZAZO_SIM_CONFIG"), mDir.path() + QStringLiteral("/sim.json"));
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString fromEnv = qEnvironmentVariable("QS_BIN_DIR");
        const QString simulator = (fromEnv.isEmpty() ? QStringLiteral(QS_BIN_DIR_DEFAULT) : fromEnv) + QStringLiteral("/zazo-ide-sim");
        mProcess.start(simulator, {});
        QElapsedTimer waited;
        waited.start();
        while (mProcess.waitForStarted(3000) && !QFileInfo::exists(ipc::socketPathFor(name)) && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (!QFileInfo::exists(ipc::socketPathFor(name)))
            return;
        mSocket = std::make_unique<IDESocket>(FolderItem(simulator, FolderItem::PathMode::Native), name);
    }

    QTemporaryDir mDir;
    QProcess mProcess;
    std::unique_ptr<IDESocket> mSocket;
};

struct BuildRun {
    bool completed = false;
    QString failure;
    int longestPauseMs = 0;
};

// One whole build of four targets; the event loop runs until it ends.
BuildRun runBuild(Ide& ide, bool background)
{
    auto step = std::make_shared<BuildStep>(
        std::make_shared<BookmarkedFolderItem>(ide.project(), FolderItem::PathMode::Native));
    step->Name = QStringLiteral("Desktop");
    step->TargetPlatforms = {BuildStep::BuildTargets::macOSUniversal, BuildStep::BuildTargets::WindowsIntel64,
                             BuildStep::BuildTargets::LinuxIntel64, BuildStep::BuildTargets::LinuxARM64};
    BuildProcessor processor({step});
    processor.TemporaryFolder = ide.temporary();
    processor.socket = ide.socket();
    processor.UnpackInBackground = background;
    BuildRun run;
    QEventLoop loop;
    QObject::connect(&processor, &BuildProcessor::Completed, [&](BuildProcessor*) {
        run.completed = true;
        loop.quit();
    });
    QObject::connect(&processor, &BuildProcessor::Error, [&](BuildProcessor*, const RuntimeException& error) {
        run.failure = error.Message();
        loop.quit();
    });
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { run.longestPauseMs = std::max(run.longestPauseMs, int(sinceTick.restart())); });
    ticker.start(5);
    if (!processor.Begin())
        return run;
    // The processor removes the build's folder, the library with it, once Completed has been heard.
    loop.exec();
    return run;
}

void BM_BuildWithIDE(benchmark::State& state)
{
    Ide* ide = Ide::instance(int(state.range(0)));
    if (!ide) {
        state.SkipWithError("zazo-ide-sim did not start");
        return;
    }
    static std::map<int, bool> warmed; // the stand-in's first build of each target compresses its library
    if (!std::exchange(warmed[int(state.range(0))], true))
        runBuild(*ide, true);
    const bool background = state.range(1) != 0;
    int longestPause = 0;
    for (auto _ : state) {
        const BuildRun run = runBuild(*ide, background);
        if (!run.completed) {
            state.SkipWithError(run.failure.toUtf8().constData());
            break;
        }
        longestPause = std::max(longestPause, run.longestPauseMs);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["longest_pause_ms"] = longestPause;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["ide_build_ms"] = envInt("QS_BENCH_IDE_BUILD_MS", 1000);
    state.SetLabel(background ? "background" : "inline");
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(200)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}
BENCHMARK(BM_FinalPhase)->Apply(sizes);
BENCHMARK(BM_CommandLinePipeline)->Apply(sizes);
BENCHMARK(BM_NearLimitPipeline)->Apply(sizes);
BENCHMARK(BM_BuildWithIDE)
    ->ArgsProduct({{2000, 8000}, {0, 1}})
    ->ArgNames({"files", "background"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The build's debug markers would bury the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
