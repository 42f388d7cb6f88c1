#include "core/BuildProcessor.h"

#include "core/CoreLogging.h"
#include "core/IDESocket.h"
#include "core/LibraryMerger.h"
#include "core/LibraryProject.h"
#include "platform/AppPaths.h"
#include "platform/SlotGuard.h"

#include <QDebug>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <mutex>
#include <unordered_set>

struct BuildProcessor::Unpacking {
    QPointer<BuildStep> step; // the step whose target delivered it
    FolderItem buildFolder;
    QString folderName;
    FolderItem targetFolder; // the per-target folder
    FolderItem unpacked;     // the library folder it makes
    QFuture<void> done;

    // Shared by the worker, the event loop and the final phase, under mutex. Whoever comes second
    // of the worker and an abandoning event loop removes the folder.
    std::mutex mutex;
    QStringList deliveredItems; // what the library held as delivered
    std::exception_ptr failure;
    bool finished = false;  // the worker has stopped writing into the folder
    bool abandoned = false; // the build ended without it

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

void removeQuietly(const FolderItem& folder)
{
    QList<FolderItem> paths{folder};
    try {
        LibraryMerger::cleanup(paths);
    } catch (const RuntimeException& error) {
        qCDebug(lcBuild).noquote() << "BuildProcessor: " + error.Message();
    }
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

BuildProcessor::BuildProcessor(QObject* parent) : QObject(parent) {}

BuildProcessor::BuildProcessor(const QList<BuildStepPtr>& buildSteps, QObject* parent)
    : QObject(parent), steps(buildSteps)
{
}

BuildProcessor::~BuildProcessor()
{
    if (mPhaseCancel)
        mPhaseCancel->store(true);
    abandonUnpacking();
    // The workers post to this object; they must be gone before the object is.
    mWorker.waitForFinished();
    for (QFuture<void>& future : mBackground)
        future.waitForFinished();
    if (mCurrentStep) {
        // The steps belong to the project and outlive the processor; their run must not.
        mCurrentStep->Cancel(true);
        unloadStep(mCurrentStep.get());
    }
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

void BuildProcessor::keepBackground(const QFuture<void>& future)
{
    mBackground.removeIf([](const QFuture<void>& earlier) { return earlier.isFinished(); });
    mBackground.append(future);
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
    abandonUnpacking();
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
        unpacking->finished = true;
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
    unpacking->done = QtConcurrent::run([this, unpacking, library, before] {
        QFuture<void>(before).waitForFinished();
        QStringList items;
        std::exception_ptr failure;
        try {
            items = LibraryMerger::itemNames(
                LibraryMerger::unpackDelivered(unpacking->buildFolder, unpacking->folderName, *library));
        } catch (...) {
            failure = std::current_exception();
        }
        bool abandoned = false;
        {
            const std::lock_guard lock(unpacking->mutex);
            unpacking->deliveredItems = items;
            unpacking->failure = failure;
            unpacking->finished = true;
            abandoned = unpacking->abandoned;
        }
        if (abandoned) {
            removeQuietly(unpacking->targetFolder);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, unpacking] { guarded([&] { onUnpackingFinished(unpacking); }); }, Qt::QueuedConnection);
    });
    keepBackground(unpacking->done);
}

void BuildProcessor::onUnpackingFinished(const UnpackingPtr& unpacking)
{
    // Handed to the final phase (which reports it in order), or left behind by a build that ended.
    if (std::exchange(unpacking->settled, true))
        return;
    if (const std::exception_ptr failure = unpacking->result()) {
        mUnpackings.removeOne(unpacking);
        // What it made is incomplete and never merged.
        keepBackground(QtConcurrent::run([folder = unpacking->targetFolder] { removeQuietly(folder); }));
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
    abandonUnpacking();
    if (BuildStep* step = mCurrentStep.get()) {
        // The IDE may already build the next target, which the build no longer needs.
        const bool building = step->CurrentStage() == BuildStep::Stages::BuildingTarget;
        step->Cancel(true);
        if (building && socket)
            socket->CancelBuild();
        unloadStep(step);
    }
    // Idle before the event, so that its handler may start the next build.
    mCurrentStage = Stages::Idle;
    emit Error(this, failure);
}

void BuildProcessor::abandonUnpacking()
{
    for (const UnpackingPtr& unpacking : std::exchange(mUnpackings, {})) {
        // A library unpacked and heard of stays, listed for the next clean-up.
        if (std::exchange(unpacking->settled, true))
            continue;
        bool finished = false;
        {
            const std::lock_guard lock(unpacking->mutex);
            unpacking->abandoned = true;
            finished = unpacking->finished;
        }
        // Otherwise the worker removes its folder when it is done with it.
        if (finished)
            keepBackground(QtConcurrent::run([folder = unpacking->targetFolder] { removeQuietly(folder); }));
    }
}

void BuildProcessor::onStepCompleted(BuildStep* step)
{
    unloadStep(step);
    mCurrentStep.reset();
    if (isCancelling) {
        abandonUnpacking();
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
    abandonUnpacking();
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
    // build folder); it is waited for when the processor goes.
    if (!mWorker.isFinished())
        keepBackground(mWorker);
    QThreadPool* pool = FinalPhasePool ? FinalPhasePool : QThreadPool::globalInstance();
    mWorker = QtConcurrent::run(pool, [this, job = std::move(job), cancelled, phase]() mutable {
        auto post = [this](auto body) { QMetaObject::invokeMethod(this, std::move(body), Qt::QueuedConnection); };
        post([this, phase] { deliverStatus(phase, Stages::Compiling, 0); });
        try {
            const FolderItem result = LibraryMerger::runFinalPhase(std::move(job), *cancelled, [&] {
                post([this, phase] { deliverStatus(phase, Stages::CleaningUp, 50); });
            });
            post([this, phase, result] { deliverCompleted(phase, result); });
        } catch (const FinalPhaseCancelled&) {
            // The owner heard Cancelled when it asked; nothing more is said.
        } catch (...) {
            post([this, phase, error = std::current_exception()] { deliverError(phase, error); });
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
    if (phase != mActivePhase) {
        // Finished just before a forced cancel: the library was not asked for any more.
        QList<FolderItem> dropped{result};
        guarded([&] { LibraryMerger::cleanup(dropped); });
        return;
    }
    Result = result;
    setStatus(Stages::Idle, 100);
    raiseStatusUpdated();
    mActivePhase = 0;
    emit Completed(this);
}

void BuildProcessor::deliverError(quint64 phase, std::exception_ptr error)
{
    if (phase != mActivePhase)
        return;
    mActivePhase = 0;
    mCurrentStage = Stages::Idle;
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
    abandonUnpacking();
    if (mActivePhase != 0) {
        mActivePhase = 0;
        if (mPhaseCancel)
            mPhaseCancel->store(true);
    }
    setStatus(Stages::Cancelled, -1);
    raiseStatusUpdated();
    setStatus(Stages::Idle, -1);
    raiseCancelled();
}
