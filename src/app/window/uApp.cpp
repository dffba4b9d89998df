// placeholder so the library target exists
