// Everything libKelvoPenCommon offers plug-ins and native callers, and the
// platform declarations it is built on. Include this one header, or the
// subsystem headers it lists.
#pragma once

// Platform: the sibling libraries and the Android C library.
#include "platform/Bitmap.h"
#include "platform/CriticalSection.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/Graphics.h"
#include "platform/KelvoExport.h"
#include "platform/ManagedObject.h"
#include "platform/Model.h"
#include "platform/MotionEvent.h"
#include "platform/RefCount.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "platform/SystemProperties.h"
#include "platform/Threads.h"

// Geometry math.
#include "math/Matrix3.h"
#include "math/Matrix4.h"

// Pen base.
#include "pen/IPen.h"
#include "pen/IPenMorphable.h"
#include "pen/Pen.h"
#include "pen/PenSettingData.h"

// Render-thread tasks.
#include "drawable/ITask.h"
#include "drawable/WorkerTask.h"
