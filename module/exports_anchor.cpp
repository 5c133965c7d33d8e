// The shipped module's own translation unit: its exports live in the module library.
