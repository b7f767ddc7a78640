#include "maintenance/reconcile_operations.h"

#include <memory>

#include "maintenance/duplicate_removal.h"
#include "maintenance/folder_reconcile.h"
#include "maintenance/id3_to_db.h"
#include "maintenance/id3_verification.h"
#include "maintenance/library_form.h"
#include "maintenance/reconcile_marks.h"
#include "maintenance/reconcile_report.h"

namespace kvo::maintenance {

void RegisterReconcileOperations(LibraryForm& form) {
  auto marks = std::make_shared<ReconcileMarks>();
  form.SetOperation("RemoveDuplicates", [marks](LibraryForm& run) { RemoveDuplicates(run, *marks); });
  form.SetOperation("VerifyID3Tags", VerifyID3Tags);
  form.SetOperation("OutputReconcileTable", OutputReconcileTable);
  form.SetOperation("UpdateDBfromID3", UpdateDBfromID3);
  form.SetOperation("RefreshDatabase", [marks](LibraryForm& run) { RefreshDatabase(run, *marks); });
  // A run that ends before the sweep puts the marks back.
  form.AddRunEndStep([marks](LibraryForm& run) { marks->PutBack(run.Log(), run.Connection()); });
}

}  // namespace kvo::maintenance
