/* Found first on the simulation library's include path: the match, its
   entities and its players build without the display library. */
#error "the simulation library uses no SDL"
