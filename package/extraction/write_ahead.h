// Which members the threads that inflate them may give their files before their turn: only those
// for which the order can't show. Windows matches names without regard to case, lets a name
// stand for a long one's short alias (LONGNA~1.TXT), and folds some letters beyond ASCII onto
// ASCII ones (the Kelvin sign onto k). So a member may be written ahead only when its name is
// ASCII with no '~' and no member before it in the run has a name equal to it but for the case
// of its letters, nor one with a '~' or a byte beyond ASCII, which could stand for any other.
// Whether its file exists already is for the exclusive create to tell.
#pragma once

// Forgets the names of the run before; call before the first member of a run.
void BeginWriteAheadNames();

// Whether the member of this name (a bare member name), the next in walk order, may be written
// ahead of its turn. Every member of the run must be asked, in walk order, for its name to count.
bool MayWriteAhead(const char* name);
