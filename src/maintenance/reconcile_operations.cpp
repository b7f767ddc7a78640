/*
 * Ties five operation names to the functions that carry them out and adds one step for the run's
 * end. That step is added unconditionally, because PutBack returns at once when no marks are
 * pending; it captures nothing and works on the form it is handed.
 */
#include "maintenance/reconcile_operations.h"

#include "maintenance/duplicate_removal.h"
#include "maintenance/folder_reconcile.h"
#include "maintenance/id3_to_db.h"
#include "maintenance/id3_verification.h"
#include "maintenance/library_form.h"
#include "maintenance/reconcile_report.h"

namespace kvo::maintenance {

void RegisterReconcileOperations(LibraryForm& form) {
  form.SetOperation("RemoveDuplicates", RemoveDuplicates);
  form.SetOperation("VerifyID3Tags", VerifyID3Tags);
  form.SetOperation("OutputReconcileTable", OutputReconcileTable);
  form.SetOperation("UpdateDBfromID3", UpdateDBfromID3);
  form.SetOperation("RefreshDatabase", RefreshDatabase);
  // A run that ends before the sweep puts the marks back.
  form.AddRunEndStep([](LibraryForm& run) { run.Marks().PutBack(run.Log()); });
}

}  // namespace kvo::maintenance
