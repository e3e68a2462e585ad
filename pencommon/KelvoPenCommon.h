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

// Render-thread tasks and the drawing framework.
#include "drawable/IBitmapSettable.h"
#include "drawable/IPenDrawableGL.h"
#include "drawable/ITask.h"
#include "drawable/PenDrawableRT.h"
#include "drawable/PenOutlineDrawableGL.h"
#include "drawable/PenOutlineDrawableRT.h"
#include "drawable/PenPredictionDrawableGL.h"
#include "drawable/PenPredictionDrawableRT.h"
#include "drawable/PenPreviewDrawableGL.h"
#include "drawable/PenPreviewDrawableRT.h"
#include "drawable/PenStrokeDrawableGL.h"
#include "drawable/PenStrokeDrawableRT.h"
#include "drawable/PenTestDrawableGL.h"
#include "drawable/PenTestDrawableRT.h"
#include "drawable/WorkerTask.h"

// Input filtering and prediction.
#include "filter/PenKalmanFilter.h"
#include "filter/PenKalmanFilterHandler.h"
#include "filter/PointBeautifier.h"

// Plug-in host and canvas pool.
#include "canvas/PenGLDataManager.h"
#include "host/PenManager.h"
#include "host/PenManagerST.h"

// Stroke utilities.
#include "util/PenUtil.h"
#include "util/StraightStroke.h"

// Shared stroke data.
#include "strokedata/PenStrokeData.h"
#include "strokedata/PenStrokeDataManager.h"
#include "strokedata/PenStrokePointData.h"
