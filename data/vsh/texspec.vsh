; Textured specular: Lambert diffuse in the colour; the highlight comes from the metal texture on
; stage 1 (added to the colour), looked up by the sharpened n.h in u (the stage clamps u).
; c3 clip-space w row (the view axis), c13 light direction, c15 material, c17 0.8 (model space)
vs.1.1
m4x4 oPos, v0, c0
mov oT0, v7

; unit normal
dp3 r0.w, v3, v3
rsq r0.w, r0.w
mul r0.xyz, v3, r0.w

; unit vector toward the eye: against the view axis, the clip-space w row c3
dp3 r4.w, c3, c3
rsq r4.w, r4.w
mul r4.xyz, -c3, r4.w

; half vector
add r5.xyz, r4, c13
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w

; lit with power 8
dp3 r6.x, r0, c13
dp3 r6.y, r0, r5
mul r6.w, c12.w, c12.w
mul r6.w, r6.w, c12.w
lit r7, r6

; diffuse 0.8 over ambient 0.2
mov r2, c17
mul r2, r2, c12.y
mul r2, r2, c12.y
mad r3, r7.y, c17, r2
mul oD0.xyz, r3, c15
mov oD0.w, c15.w

; highlight ramp coordinate: u = (n.h)^8, v = n.e
dp3 r8.y, r0, r4
max r8.y, r8.y, c12.x
mov oT1.x, r7.z
mov oT1.y, r8.y
