// One small scene in every encoding: a frame tree with a transform, a mesh with material,
// texture name, normals and texture coordinates, and an animation set whose animations hold
// references (one to a frame of the file, one to nothing) and keys.
#pragma once

#include <string>

#include "tests/platform/xfile/xfile_test_util.h"

namespace xfile_test {

// Scene body without a header, shared by both text widths: the first animation references Arm,
// Lost references Nowhere, which names no object, and comments in both styles sit between objects.
inline const char kSceneBody[] = R"(
# a character in three parts
Header {
 1;
 0;
 1;
}

Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,
  0.0,1.0,0.0,0.0,
  0.0,0.0,1.0,0.0,
  10.0,20.0,30.0,1.0;;
 }
 Frame Arm {
  Mesh ArmMesh {
   4;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   1.0;1.0;0.0;,
   0.0;1.0;0.0;;
   2;
   3;0,1,2;,
   4;0,1,2,3;;
   MeshMaterialList {
    1;
    2;
    0,
    0;;
    Material Red {
     1.0;0.0;0.0;1.0;;
     5.0;
     1.0;1.0;1.0;;
     0.0;0.0;0.0;;
     TextureFilename {
      "tex\red.bmp";
     }
    }
   }
   MeshNormals {
    1;
    0.0;0.0;-1.0;;
    2;
    3;0,0,0;,
    4;0,0,0,0;;
   }
   MeshTextureCoords {
    4;
    0.0;0.0;,
    1.0;0.0;,
    1.0;1.0;,
    0.0;1.0;;
   }
  }
 }
 Frame Leg {
 }
 Frame Tail {
 }
}

// keys: rotation for the arm, position for a frame that is not there
AnimationSet Walk {
 Animation {
  { Arm }
  AnimationKey {
   0;
   2;
   0;4;1.0,0.0,0.0,0.0;;,
   10;4;0.0,1.0,0.0,0.0;;;
  }
  AnimationOptions {
   1;
   0;
  }
 }
 Animation Lost {
  { Nowhere }
  AnimationKey {
   2;
   1;
   5;3;1.5,2.5,-3.5;;;
  }
 }
}
)";

// The header asks for 8-byte floats (0064) when doubles is set and 4-byte floats (0032) otherwise;
// the body is the same in both cases.
inline std::string SceneText(bool doubles = false) {
    return std::string("xof 0302txt ") + (doubles ? "0064" : "0032") + kSceneBody;
}

// Writes the objects and values of kSceneBody in binary, with floatBytes bytes per float, so every
// encoding must read back as the same scene.
inline std::string SceneBinary(int floatBytes = 4) {
    BinaryWriter w(floatBytes);
    w.Begin("Header").Ints({1, 0, 1}).Close();
    w.Begin("Frame", "Root");
    w.Begin("FrameTransformMatrix").Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}).Close();
    w.Begin("Frame", "Arm");
    // The integer list runs nFaces, then each face's count and its indices: 2, then 3;0,1,2 and
    // 4;0,1,2,3.
    w.Begin("Mesh", "ArmMesh")
        .Ints({4})
        .Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})
        .Ints({2, 3, 0, 1, 2, 4, 0, 1, 2, 3});
    w.Begin("MeshMaterialList").Ints({1, 2, 0, 0});
    w.Begin("Material", "Red").Floats({1, 0, 0, 1, 5, 1, 1, 1, 0, 0, 0});
    w.Begin("TextureFilename").String("tex\\red.bmp").Close();
    // Close calls pair with the open Begin calls in reverse order, like the text's closing braces.
    w.Close().Close();  // Material, MeshMaterialList
    w.Begin("MeshNormals").Ints({1}).Floats({0, 0, -1}).Ints({2, 3, 0, 0, 0, 4, 0, 0, 0, 0}).Close();
    w.Begin("MeshTextureCoords").Ints({4}).Floats({0, 0, 1, 0, 1, 1, 0, 1}).Close();
    w.Close().Close();  // Mesh, Arm
    w.Begin("Frame", "Leg").Close();
    w.Begin("Frame", "Tail").Close();
    w.Close();  // Root
    w.Begin("AnimationSet", "Walk");
    // Each animation's reference is written before its key children, in the same order as the
    // text.
    w.Begin("Animation").Reference("Arm");
    w.Begin("AnimationKey").Ints({0, 2, 0, 4}).Floats({1, 0, 0, 0}).Ints({10, 4}).Floats({0, 1, 0, 0}).Close();
    w.Begin("AnimationOptions").Ints({1, 0}).Close();
    w.Close();
    w.Begin("Animation", "Lost").Reference("Nowhere");
    w.Begin("AnimationKey").Ints({2, 1, 5, 3}).Floats({1.5, 2.5, -3.5}).Close();
    w.Close();
    w.Close();  // Walk
    return w.Bytes();
}

}  // namespace xfile_test
