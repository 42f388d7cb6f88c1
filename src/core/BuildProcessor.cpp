#include "core/BuildProcessor.h"

#include "core/CoreLogging.h"
#include "core/IDESocket.h"
#include "core/LibraryMerger.h"
#include "core/LibraryProject.h"
#include "platform/AppPaths.h"
#include "platform/SlotGuard.h"
#include "platform/WorkPool.h"

#include <QDebug>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <mutex>
#include <unordered_set>

// Where the workers send what they report: the processor while it lives. A worker that finishes after
// the processor has gone sends nothing, and what it sent before goes with the processor unread.
struct BuildProcessor::Mailbox {
    std::mutex mutex;
    BuildProcessor* owner = nullptr;

    template <typename Body>
    void post(Body&& body)
    {
        const std::lock_guard lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, std::forward<Body>(body), Qt::QueuedConnection);
    }
};

struct BuildProcessor::Unpacking {
    QPointer<BuildStep> step; // the step whose target delivered it
    FolderItem buildFolder;
    QString folderName;
    FolderItem targetFolder; // the per-target folder
    FolderItem unpacked;     // the library folder it makes
    QFuture<void> done;

    // Shared by the worker, the event loop and the final phase, under mutex.
    std::mutex mutex;
    QStringList deliveredItems; // what the library held as delivered
    std::exception_ptr failure;
    // Set when the build ends without it: the worker begins no further file and reports nothing.
    std::atomic_bool stop{false};

    std::exception_ptr result(QStringList* items = nullptr)
    {
        const std::lock_guard lock(mutex);
        if (items)
            *items = deliveredItems;
        return failure;
    }

    // Event loop only: its end was taken care of (reported, handed to the final phase or abandoned).
    bool settled = false;
};

namespace {

// Removes what a build left in the temporary folder once the work that may still write there has
// stopped, on the work pool: a build's folder may hold gigabytes, which the event loop must not wait
// for. Links inside are removed, never followed.
void removeAfter(QList<QFuture<void>> writers, QList<FolderItem> paths)
{
    if (paths.isEmpty())
        return;
    WorkPool::instance()->start([writers = std::move(writers), paths = std::move(paths)]() mutable {
        for (QFuture<void>& writer : writers)
            writer.waitForFinished();
        try {
            LibraryMerger::cleanup(paths);
        } catch (const RuntimeException& error) {
            qCDebug(lcBuild).noquote() << "BuildProcessor: " + error.Message();
        }
    });
}

RuntimeException asRuntimeException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RuntimeException& error) {
        return error;
    } catch (const std::exception& error) {
        return RuntimeException(QString::fromLocal8Bit(error.what()), 0);
    } catch (...) {
        return RuntimeException(QStringLiteral("Unable to unpack the library."), 0);
    }
}

} // namespace

BuildProcessor::BuildProcessor(QObject* parent) : QObject(parent), mMailbox(std::make_shared<Mailbox>())
{
    mMailbox->owner = this;
}

BuildProcessor::BuildProcessor(const QList<BuildStepPtr>& buildSteps, QObject* parent)
    : BuildProcessor(parent)
{
    steps = buildSteps;
}

BuildProcessor::~BuildProcessor()
{
    {
        const std::lock_guard lock(mMailbox->mutex);
        mMailbox->owner = nullptr;
    }
    if (mCurrentStep) {
        // The steps belong to the project and outlive the processor; their run must not.
        mCurrentStep->Cancel(true);
        unloadStep(mCurrentStep.get());
    }
    // A build under way ends here: its workers stop at their next file, and its folder goes once
    // they have.
    if (mPhaseCancel)
        mPhaseCancel->store(true);
    QList<QFuture<void>> writers = abandonUnpacking();
    if (!mWorker.isFinished())
        writers.append(mWorker);
    discardBuild(writers);
}

QString BuildProcessor::stageToString(int stage)
{
    switch (stage) {
    case int(Stages::Idle):
        return QStringLiteral("Idle");
    case int(Stages::Building):
        return QStringLiteral("Building");
    case int(Stages::Compiling):
        return QStringLiteral("Compiling");
    case int(Stages::CleaningUp):
        return QStringLiteral("Cleaning up");
    case int(Stages::Cancelled):
        return QStringLiteral("Cancelled");
    default:
        return QStringLiteral("Unknown");
    }
}

QString BuildProcessor::StageToString() const
{
    return stageToString(int(mCurrentStage));
}

bool BuildProcessor::IsFinalPhaseRunning() const
{
    return mWorker.isRunning();
}

bool BuildProcessor::IsUnpacking() const
{
    for (const UnpackingPtr& unpacking : mUnpackings) {
        if (!unpacking->done.isFinished())
            return true;
    }
    return false;
}

QList<FolderItem> BuildProcessor::takeLeftovers()
{
    QList<FolderItem> paths = std::exchange(cleanupPaths, {});
    if (!mBuildFolder.IsNull())
        paths.append(std::exchange(mBuildFolder, {}));
    return paths;
}

void BuildProcessor::discardBuild(const QList<QFuture<void>>& writers)
{
    removeAfter(writers, takeLeftovers());
}

Json BuildProcessor::typedMetadata(const MetadataRows& rows)
{
    Json typed = Json::object();
    // The object's own lookup is a scan of the members before it; the names are known apart here,
    // so each member is appended directly (two names that are one in UTF-8 still make one member).
    auto& members = static_cast<Json::object_t::Container&>(typed.get_ref<Json::object_t&>());
    std::unordered_set<std::string> names;
    for (const auto& [name, row] : rows) {
        if (!row.IsSet())
            continue;
        const QString type = row.TypeText();
        // Numbers and Booleans are read from the value without the blanks around it.
        const QString value = row.ValueText();
        auto is = [&type](const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        bool ok = false;
        Json converted;
        if (is("String")) {
            converted = value.toStdString();
        } else if (is("Double")) {
            // JSON has no numbers for NaN and the infinities; they count as unreadable.
            const double number = value.trimmed().toDouble(&ok);
            converted = ok && std::isfinite(number) ? number : 0.0;
        } else if (is("Integer")) {
            const qint64 number = value.trimmed().toLongLong(&ok);
            converted = ok ? number : qint64(0);
        } else if (is("Boolean")) {
            const QString word = value.trimmed();
            converted = word == QLatin1String("1") || word.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
        }
        std::string key = name.toStdString();
        if (names.insert(key).second)
            members.emplace_back(std::move(key), std::move(converted));
        else
            typed[key] = std::move(converted);
    }
    return typed;
}

void BuildProcessor::setStatus(Stages stage, int progress)
{
    mCurrentStage = stage;
    mCurrentProgress = progress;
}

void BuildProcessor::raiseStatusUpdated()
{
    emit StatusUpdated(this);
}

void BuildProcessor::raiseCancelled()
{
    emit Cancelled(this);
}

bool BuildProcessor::Begin()
{
    if (mCurrentStage != Stages::Idle || mActivePhase != 0) {
        qCDebug(lcBuild).noquote() << "BuildProcessor: a build is running; Begin refused.";
        return false;
    }
    if (steps.isEmpty()) {
        emit Error(this, RuntimeException(QStringLiteral("No build steps registered."), 0));
        return false;
    }
    mCurrentProgress = 0;
    // Every end of a build removes its folder; whatever an earlier build still left goes now.
    discardBuild(abandonUnpacking());
    compiledLibraries.clear();
    isCancelling = false;
    Result = FolderItem();

    const QString base = TemporaryFolder.isEmpty() ? AppPaths::temporary() : TemporaryFolder;
    libraryTargetPath = FolderItem(base, FolderItem::PathMode::Native)
                            .Child(QUuid::createUuid().toString(QUuid::WithoutBraces));
    try {
        if (libraryTargetPath.Exists())
            libraryTargetPath.Remove();
        libraryTargetPath.CreateFolder();
    } catch (const RuntimeException& error) {
        emit Error(this, error);
        return false;
    }
    mBuildFolder = libraryTargetPath;
    runStep(0);
    return true;
}

void BuildProcessor::runStep(qsizetype index)
{
    mCurrentStep = steps.at(index);
    const qsizetype count = steps.size();
    const int progress = count > 1 ? int(double(index) / double(count - 1) * 100.0) : 0;
    setStatus(Stages::Building, progress);
    qCDebug(lcBuild).noquote() << "Running Step: " + (mCurrentStep ? mCurrentStep->Name : QString());
    raiseStatusUpdated();
    if (!mCurrentStep) {
        onStepError(nullptr, NilObjectException(QStringLiteral("Build step %1 is missing.").arg(index + 1), 0));
        return;
    }
    loadStep();
    mCurrentStep->Begin();
}

void BuildProcessor::loadStep()
{
    BuildStep* step = mCurrentStep.get();
    step->socket = socket;
    // Handlers left on the step by a build cancelled with force are replaced, never doubled.
    for (const QMetaObject::Connection& connection : std::as_const(mStepConnections))
        disconnect(connection);
    mStepConnections.clear();
    // Not guarded: a failure to unpack belongs to the step that raised the event, which ends its run
    // with Error.
    mStepConnections << connect(step, &BuildStep::BuildCompleted, this,
                                [this](BuildStep* sender, const FolderItem& library, BuildStep::BuildTargets target,
                                       FolderItem* unpacked) { onBuildCompleted(sender, library, target, unpacked); },
                                Qt::DirectConnection)
                     << connect(step, &BuildStep::Completed, this,
                                guard([this](BuildStep* sender) { onStepCompleted(sender); }), Qt::DirectConnection)
                     << connect(step, &BuildStep::Error, this,
                                guard([this](BuildStep* sender, const RuntimeException& error) {
                                    onStepError(sender, error);
                                }),
                                Qt::DirectConnection)
                     << connect(step, &BuildStep::StatusUpdated, this,
                                guard([this](BuildStep* sender) { onStepStatusUpdated(sender); }),
                                Qt::DirectConnection);
}

void BuildProcessor::unloadStep(BuildStep* step)
{
    if (step)
        step->socket = nullptr;
    for (const QMetaObject::Connection& connection : std::as_const(mStepConnections))
        disconnect(connection);
    mStepConnections.clear();
}

void BuildProcessor::onStepStatusUpdated(BuildStep*)
{
    raiseStatusUpdated();
}

void BuildProcessor::onBuildCompleted(BuildStep* step, const FolderItem& library, BuildStep::BuildTargets target,
                                      FolderItem* unpackedFolder)
{
    const QString typeName = step->ProjectTypeName().isEmpty()
        ? BuildStep::projectTypeToString(step->ProjectType())
        : step->ProjectTypeName();
    const QString folderName = typeName + QStringLiteral(" - ") + QString::number(qint64(target));
    const FolderItem targetFolder = libraryTargetPath.Child(folderName);
    // Listed before anything is made, so that a failed unpacking is cleaned up too.
    if (!cleanupPaths.contains(targetFolder))
        cleanupPaths.append(targetFolder);

    auto unpacking = std::make_shared<Unpacking>();
    unpacking->step = step;
    unpacking->buildFolder = libraryTargetPath;
    unpacking->folderName = folderName;
    unpacking->targetFolder = targetFolder;
    if (!UnpackInBackground) {
        unpacking->unpacked = LibraryMerger::unpackDelivered(libraryTargetPath, folderName, library);
        unpacking->deliveredItems = LibraryMerger::itemNames(unpacking->unpacked); // not shared yet
        unpacking->settled = true;
        unpacking->done = QtFuture::makeReadyFuture();
    } else {
        // Opened here, so that a failure to read it is the step's, as is its missing file; the
        // copy and the unpacking run on a worker while the IDE builds the next target.
        auto delivered = std::make_shared<LibraryMerger::DeliveredLibrary>(library);
        unpacking->unpacked = LibraryMerger::unpackedFolderFor(libraryTargetPath, folderName, library);
        startUnpacking(unpacking, delivered);
        step->WaitForLibraryRoot();
    }
    mUnpackings.append(unpacking);
    compiledLibraries.append(unpacking->unpacked);
    if (unpackedFolder)
        *unpackedFolder = unpacking->unpacked;
}

void BuildProcessor::startUnpacking(const UnpackingPtr& unpacking,
                                    const std::shared_ptr<LibraryMerger::DeliveredLibrary>& library)
{
    // Libraries delivered into the same per-target folder are unpacked one after the other.
    QFuture<void> before;
    for (auto it = mUnpackings.crbegin(); it != mUnpackings.crend(); ++it) {
        if ((*it)->targetFolder == unpacking->targetFolder) {
            before = (*it)->done;
            break;
        }
    }
    unpacking->done = QtConcurrent::run(WorkPool::instance(), [mailbox = mMailbox, self = this, unpacking, library,
                                                               before] {
        QFuture<void>(before).waitForFinished();
        QStringList items;
        std::exception_ptr failure;
        try {
            if (!unpacking->stop.load())
                items = LibraryMerger::itemNames(LibraryMerger::unpackDelivered(
                    unpacking->buildFolder, unpacking->folderName, *library, &unpacking->stop));
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(unpacking->mutex);
            unpacking->deliveredItems = items;
            unpacking->failure = failure;
        }
        // A build that ended without it removes its folder, this library's included, once this
        // has stopped.
        if (unpacking->stop.load())
            return;
        mailbox->post([self, unpacking] { guarded([&] { self->onUnpackingFinished(unpacking); }); });
    });
}

void BuildProcessor::onUnpackingFinished(const UnpackingPtr& unpacking)
{
    // Handed to the final phase (which reports it in order), or left behind by a build that ended.
    if (std::exchange(unpacking->settled, true))
        return;
    if (const std::exception_ptr failure = unpacking->result()) {
        // What it made is incomplete and never merged: it goes with the build's folder.
        mUnpackings.removeOne(unpacking);
        // A cancel asked for already ends the build with Cancelled.
        if (!isCancelling)
            failBuild(asRuntimeException(failure));
        return;
    }
    if (unpacking->step)
        unpacking->step->LibraryRootReady(unpacking->unpacked);
}

void BuildProcessor::failBuild(const RuntimeException& failure)
{
    qCDebug(lcBuild).noquote() << "BuildProcessor: unpacking failed:" << failure.Message();
    const QList<QFuture<void>> writers = abandonUnpacking();
    if (BuildStep* step = mCurrentStep.get()) {
        // The IDE may already build the next target, which the build no longer needs.
        const bool building = step->CurrentStage() == BuildStep::Stages::BuildingTarget;
        step->Cancel(true);
        if (building && socket)
            socket->CancelBuild();
        unloadStep(step);
    }
    discardBuild(writers);
    // Idle before the event, so that its handler may start the next build.
    mCurrentStage = Stages::Idle;
    emit Error(this, failure);
}

QList<QFuture<void>> BuildProcessor::abandonUnpacking()
{
    QList<QFuture<void>> writers;
    for (const UnpackingPtr& unpacking : std::exchange(mUnpackings, {})) {
        unpacking->stop.store(true);
        // A report of it still on its way finds it settled.
        unpacking->settled = true;
        if (!unpacking->done.isFinished())
            writers.append(unpacking->done);
    }
    return writers;
}

void BuildProcessor::onStepCompleted(BuildStep* step)
{
    unloadStep(step);
    mCurrentStep.reset();
    if (isCancelling) {
        discardBuild(abandonUnpacking());
        setStatus(Stages::Cancelled, -1);
        raiseStatusUpdated();
        setStatus(Stages::Idle, -1);
        raiseCancelled();
        return;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps.at(i).get() == step) {
            index = i;
            break;
        }
    }
    if (index >= 0 && index + 1 < steps.size())
        runStep(index + 1);
    else
        startFinalPhase();
}

void BuildProcessor::onStepError(BuildStep* step, const RuntimeException& error)
{
    discardBuild(abandonUnpacking());
    unloadStep(step);
    // Idle before the event, so that its handler may start the next build.
    mCurrentStage = Stages::Idle;
    emit Error(this, error);
}

void BuildProcessor::startFinalPhase()
{
    mCurrentStep.reset();
    setStatus(Stages::Compiling, 0);

    LibraryMerger::Job job;
    job.libraries = compiledLibraries;
    job.cleanupPaths = std::exchange(cleanupPaths, {});
    job.buildFolder = libraryTargetPath;
    job.metadata = Metadata;
    job.today = QDate::currentDate();
    // Unpacking that still runs is waited for on the worker, and its failure reported from there.
    QList<UnpackingPtr> unpackings = std::exchange(mUnpackings, {});
    for (const UnpackingPtr& unpacking : std::as_const(unpackings))
        unpacking->settled = true;
    job.awaitDeliveries = [unpackings](LibraryMerger::Job& work) {
        for (const UnpackingPtr& unpacking : unpackings) {
            unpacking->done.waitForFinished();
            QStringList items;
            if (const std::exception_ptr failure = unpacking->result(&items))
                std::rethrow_exception(failure);
            work.deliveredItems.insert(unpacking->unpacked.NativePath(), items);
        }
    };

    const quint64 phase = ++mPhaseCounter;
    mActivePhase = phase;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    mPhaseCancel = cancelled;

    // An earlier worker stopped by a forced cancel may still be removing its files (in its own
    // build folder); the removal of that folder waits for it.
    QThreadPool* pool = FinalPhasePool ? FinalPhasePool : WorkPool::instance();
    mWorker = QtConcurrent::run(pool, [mailbox = mMailbox, self = this, job = std::move(job), cancelled,
                                       phase]() mutable {
        mailbox->post([self, phase] { self->deliverStatus(phase, Stages::Compiling, 0); });
        try {
            const FolderItem result = LibraryMerger::runFinalPhase(std::move(job), *cancelled, [&] {
                mailbox->post([self, phase] { self->deliverStatus(phase, Stages::CleaningUp, 50); });
            });
            mailbox->post([self, phase, result] { self->deliverCompleted(phase, result); });
        } catch (const FinalPhaseCancelled&) {
            // The owner heard Cancelled when it asked; nothing more is said.
        } catch (...) {
            mailbox->post([self, phase, error = std::current_exception()] { self->deliverError(phase, error); });
        }
    });
}

void BuildProcessor::deliverStatus(quint64 phase, Stages stage, int progress)
{
    if (phase != mActivePhase)
        return;
    setStatus(stage, progress);
    raiseStatusUpdated();
}

void BuildProcessor::deliverCompleted(quint64 phase, const FolderItem& result)
{
    // Finished just before a forced cancel, whose removal of the build's folder takes the library.
    if (phase != mActivePhase)
        return;
    Result = result;
    setStatus(Stages::Idle, 100);
    raiseStatusUpdated();
    mActivePhase = 0;
    // The owner takes the library in its handlers; then the build's folder goes with whatever is
    // left in it. Taken first: a handler may begin the next build.
    struct RemoveWhenDone {
        QList<FolderItem> paths;
        ~RemoveWhenDone() { removeAfter({}, std::move(paths)); }
    } finished{takeLeftovers()};
    emit Completed(this);
}

void BuildProcessor::deliverError(quint64 phase, std::exception_ptr error)
{
    if (phase != mActivePhase)
        return;
    mActivePhase = 0;
    mCurrentStage = Stages::Idle;
    // The final phase removed what it made before it reported.
    discardBuild({mWorker});
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeException& failure) {
        emit Error(this, failure);
    } catch (const std::exception& failure) {
        emit Error(this, RuntimeException(QString::fromLocal8Bit(failure.what()), 0));
    }
}

void BuildProcessor::Cancel(bool force)
{
    // Nothing runs: there is nothing to stop, and the stage must not be left at Cancelled.
    if (mCurrentStage == Stages::Idle && mActivePhase == 0)
        return;
    isCancelling = true;
    setStatus(Stages::Cancelled, -1);
    raiseStatusUpdated();
    if (mCurrentStep)
        mCurrentStep->Cancel(force);
    if (socket)
        socket->CancelBuild();
    if (!force)
        return;
    QList<QFuture<void>> writers = abandonUnpacking();
    if (mActivePhase != 0) {
        mActivePhase = 0;
        if (mPhaseCancel)
            mPhaseCancel->store(true);
        writers.append(mWorker);
    }
    discardBuild(writers);
    setStatus(Stages::Cancelled, -1);
    raiseStatusUpdated();
    setStatus(Stages::Idle, -1);
    raiseCancelled();
}
