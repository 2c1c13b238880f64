#ifndef VORCELSCENE_EXPORT_H
#define VORCELSCENE_EXPORT_H

// Marks the classes and functions that libVorcelScene exports. The library builds with hidden
// visibility, so anything its users call needs this mark and nothing else leaves the library.
#define VORCELSCENE_API __attribute__( ( visibility( "default" ) ) )

#endif // VORCELSCENE_EXPORT_H
