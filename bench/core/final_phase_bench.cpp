// The final phase of a build (unpack each delivered library, merge, stamp, zip, clean up) on
// generated libraries of 200, 2,000 and 8,000 files each, against the same work done by the
// command-line tools (cp, unzip, cp -r, zip -r, rm -rf) and by a near-limit pipeline of the same
// tools run in parallel, on the same data in the same run, all at deflate level 6. Each side
// reports its wall time and its total CPU time ("cpu_s": every thread of ours, every child process
// of the pipelines); ours also reports the process's peak memory ("peak_MB").
//
//   build/bench/final_phase_bench [--benchmark_repetitions=5]
//   QS_BENCH_FILE_BYTES=25000 to change the size of each file.

#include "core/LibraryMerger.h"
#include "core/ZipArchive.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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
        for (const Delivered& delivered : libraries.delivered()) {
            job.cleanupPaths << build.Child(delivered.folder);
            job.libraries << LibraryMerger::unpackDelivered(
                build, delivered.folder, FolderItem(delivered.archive, FolderItem::PathMode::Native));
        }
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

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(200)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
}
BENCHMARK(BM_FinalPhase)->Apply(sizes);
BENCHMARK(BM_CommandLinePipeline)->Apply(sizes);
BENCHMARK(BM_NearLimitPipeline)->Apply(sizes);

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
