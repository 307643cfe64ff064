; Specular: Lambert diffuse plus a Blinn highlight toward the eye, the highlight added into
; the diffuse colour (the stages modulate it by the texture) and also given as oD1.
; c3 clip-space w row (the view axis), c13 light direction, c15 material, c17 0.8, c18 highlight
; colour, all in model space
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

; half vector between light and eye
add r5.xyz, r4, c13
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w

; lit: x = n.l, y = n.h, w = power 16
dp3 r6.x, r0, c13
dp3 r6.y, r0, r5
mul r6.w, c12.w, c12.w
mul r6.w, r6.w, r6.w
lit r7, r6

; diffuse 0.8 over ambient 0.2
mov r2, c17
mul r2, r2, c12.y
mul r2, r2, c12.y
mad r3, r7.y, c17, r2
mul r3, r3, c15

; highlight
mul r8, r7.z, c18
add oD0.xyz, r3, r8
mov oD0.w, c15.w
mov oD1, r8
