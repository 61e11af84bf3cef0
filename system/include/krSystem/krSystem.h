// Everything the OS services library offers: threads and their registry, mutexes, events and
// semaphores, atoms and unique ids, process and thread queries, child processes, channels, shared
// memory and event buses.
#pragma once

#include <krSystem/EventBus.h>
#include <krSystem/Export.h>
#include <krSystem/IChannel.h>
#include <krSystem/IEnumAtom.h>
#include <krSystem/ILocker.h>
#include <krSystem/ILongAtom.h>
#include <krSystem/IMessage.h>
#include <krSystem/IProcess.h>
#include <krSystem/ISharedMem.h>
#include <krSystem/IThread.h>
#include <krSystem/IThreadMonitor.h>
#include <krSystem/KrThread.h>
#include <krSystem/Synchronisation.h>
#include <krSystem/SystemInfo.h>
#include <krSystem/Threads.h>
