; Edge: brightens the outline of a model, where the surface turns away from the eye; the centre
; stays dark. The colour is the material by the edge factor (1 - max(n.e, 0))^2.
; c3 clip-space w row (the view axis in model space), c15 material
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

; edge factor
dp3 r1.x, r0, r4
max r1.x, r1.x, c12.x
add r1.x, -r1.x, c12.z
mul r1.x, r1.x, r1.x

mul oD0.xyz, r1.x, c15
mov oD0.w, c15.w
